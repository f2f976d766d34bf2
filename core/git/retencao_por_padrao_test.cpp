// Whatever a repository's own configuration holds, git called by Morvik
// starts none of it before the user's answer: what can be held back is held,
// what cannot stops the call with the setting named, and no call fetches.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "core/git/programas_configurados.hpp"
#include "core/git/resumo.hpp"
#include "core/git/retencao.hpp"
#include "core/git/runner.hpp"
#include "core/git/test_programas.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

// Programs made here leave a file named after them when they run, and ran() gives those names
// back: a file "ran-limpa" in the programs' folder reads as "limpa". An empty ran() is therefore
// the proof that nothing was started, provided forget() cleared what an earlier step left.
struct DefaultDeny : ::testing::Test {
  // `then` is what the program goes on to do after leaving its mark: "cat" passes its input
  // through as a clean filter must, "exit 1" makes it fail.
  std::string marking(const std::string& name, std::string_view then = "") const { return programs.make(name, then); }
  std::vector<std::string> ran() const { return programs.ran(); }
  void forget() const { programs.forget(); }

  test::GitEnvironment git_env;
  test::MarkingPrograms programs;
  test::TempDir dir;
};

// Drops the payload and keeps the error, so that calls with different result types fit the one
// std::function signature of the table below.
Resultado<void> outcome(const auto& done) {
  if (!done) return std::unexpected(done.error());
  return {};
}

// Runs the real git directly rather than through Morvik's runner, so that shaping a repository is
// not itself held. The -c setting lets submodule commands clone from a local path, which git
// refuses by default. The ASSERT leaves only this function: a caller carries on after a failure.
void deny_git(const fs::path& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {test::real_git(), "-c", "protocol.file.allow=always", "-C", folder.string()});
  const auto done = test::run_process(args);
  ASSERT_EQ(done.exit_code, 0) << done.err;
}

// A committed file whose filter "m" git must run again to tell whether it
// changed: same size, another time.
void stale_filtered_file(const fs::path& repository, const std::string& clean) {
  // Added and committed while filter "m" has no command yet, so nothing runs here and the blob
  // holds the plain text.
  test::write_file(repository / ".gitattributes", "*.txt filter=m\n");
  test::write_file(repository / "f.txt", "um\n");
  deny_git(repository, {"add", "."});
  deny_git(repository, {"commit", "-q", "-m", "filtrado"});
  // Set only after the commit: any earlier, "add" would start the program and leave its mark
  // before the call under test.
  deny_git(repository, {"config", "filter.m.clean", clean});
  // Not required, so git takes the file unfiltered when the filter gives nothing, instead of
  // failing.
  deny_git(repository, {"config", "filter.m.required", "false"});
  // The date no longer matches the one in the index, so git has to hash the content again, and
  // that goes through the clean filter. Without this a status would start no filter, and an empty
  // ran() would prove nothing.
  const auto touched = test::run_process({"/usr/bin/touch", "-d", "2001-01-01", (repository / "f.txt").string()});
  ASSERT_EQ(touched.exit_code, 0);
}

// "r", cloned from "origem" with no blob at all: whatever needs one fetches
// it from the promisor remote.
void partial_clone(const fs::path& base) {
  deny_git(base, {"init", "-q", "origem"});
  test::write_file(base / "origem/a.txt", "um\n");
  deny_git(base / "origem", {"add", "."});
  deny_git(base / "origem", {"commit", "-q", "-m", "um"});
  // The serving side has to agree to filtering, else the clone would receive the blobs and a later
  // read would have nothing to fetch.
  deny_git(base / "origem", {"config", "uploadpack.allowFilter", "true"});
  deny_git(base, {"clone", "-q", "--no-checkout", "--filter=blob:none", "file://" + (base / "origem").string(), "r"});
}

// `depth` repositories each holding the next as submodule "s", populated.
fs::path submodule_chain(const fs::path& base, int depth) {
  std::vector<test::GitRepo> chain(static_cast<std::size_t>(depth));
  // Goes from the innermost outwards, since a repository must have its commits before another can
  // add it. With depth 11, chain[10] gets only x.txt, chain[9] adds it as "s", and so on up to
  // chain[0], whose clone has ten levels of "s".
  for (int i = depth - 1; i >= 0; --i) {
    const auto& repo = chain[static_cast<std::size_t>(i)];
    repo.commit({{"x.txt", "x\n"}});
    if (i + 1 < depth) {
      deny_git(repo.path(), {"submodule", "add", "-q", chain[static_cast<std::size_t>(i) + 1].path().string(), "s"});
      deny_git(repo.path(), {"commit", "-q", "-m", "sub"});
    }
  }
  deny_git(base, {"clone", "-q", "--recurse-submodules", chain[0].path().string(), "top"});
  return base / "top";
}

TEST_F(DefaultDeny, NothingTheRepositoryNamesRunsBeforeTheAnswer) {
  const std::function<Resultado<void>(const fs::path&)> cat_blob = [](const fs::path& f) {
    return outcome(run_git(git_command(f, {"cat-file", "-p", "HEAD:a.txt"})));
  };
  const std::function<Resultado<void>(const fs::path&)> status = [](const fs::path& folder) {
    return outcome(git_status_summary(folder));
  };
  const struct {
    const char* name;
    // Shapes a repository under the folder given and answers where to call.
    std::function<fs::path(const DefaultDeny&, const fs::path&)> shape;
    std::function<Resultado<void>(const fs::path&)> call;
    const char* refused_for;  // the setting the refusal names; null when held
  } cases[] = {
      {"a linked hooks folder beside a filter",
       [](const DefaultDeny& t, const fs::path& base) {
         deny_git(base, {"init", "-q", "r"});
         stale_filtered_file(base / "r", t.marking("clean", "cat"));
         fs::create_directories(base / "partilhados");
         fs::copy_file(t.marking("pre-commit"), base / "partilhados/pre-commit");
         // The symlink cannot be created while a folder stands at that path, so whatever git init
         // put there goes first.
         fs::remove_all(base / "r/.git/hooks");
         fs::create_directory_symlink(base / "partilhados", base / "r/.git/hooks");
         return base / "r";
       },
       [&](const fs::path& f) {
         // The status has to get through with the filter held. If it fails, its own error is
         // returned and no commit is tried.
         if (auto read = status(f); !read) return read;
         return run_git_for_effect(f, {"commit", "-q", "--allow-empty", "-m", "x"});
       },
       // The commit reads the stale file through its held filter: it would
       // store it so, had it been added.
       "filter.m"},
      {"a subfolder project with a submodule beside it",
       [](const DefaultDeny& t, const fs::path& base) {
         deny_git(base, {"init", "-q", "dentro"});
         stale_filtered_file(base / "dentro", "cat");
         deny_git(base, {"init", "-q", "r"});
         test::write_file(base / "r/app/a.txt", "a\n");
         deny_git(base / "r", {"add", "."});
         deny_git(base / "r", {"commit", "-q", "-m", "app"});
         deny_git(base / "r", {"submodule", "add", "-q", (base / "dentro").string(), "lib"});
         deny_git(base / "r", {"commit", "-q", "-m", "lib"});
         // A clone does not carry over its source's configuration, so the filter's command has to
         // be set again in the submodule's own.
         deny_git(base / "r/lib", {"config", "filter.m.clean", t.marking("lib-clean", "cat")});
         const auto touched =
             test::run_process({"/usr/bin/touch", "-d", "2001-01-01", (base / "r/lib/f.txt").string()});
         EXPECT_EQ(touched.exit_code, 0);
         // The call starts in "app" while the filter belongs to its sibling "lib", so a hold that
         // looked only below the given folder would miss it.
         return base / "r/app";
       },
       status, nullptr},
      {"ten nested submodules",
       [](const DefaultDeny& t, const fs::path& base) {
         const fs::path top = submodule_chain(base, 11);
         fs::path deepest = top;
         for (int i = 0; i < 10; ++i) deepest /= "s";
         stale_filtered_file(deepest, t.marking("deep-clean", "cat"));
         return top;
       },
       status, nullptr},
      {"a partial clone whose promisor names an upload-pack program",
       [](const DefaultDeny& t, const fs::path& base) {
         partial_clone(base);
         // After its mark the program hands over to the real git-upload-pack, so a fetch, if one
         // started, would work and still show in ran().
         deny_git(base / "r",
                  {"config", "remote.origin.uploadpack", t.marking("upload-pack", "exec git-upload-pack \"$@\"")});
         return base / "r";
       },
       cat_blob, nullptr},
      {"an ext:: promisor the repository allows",
       [](const DefaultDeny& t, const fs::path& base) {
         partial_clone(base);
         // Git refuses ext:: by default. Without this setting git's own refusal, not Morvik's
         // hold, would keep the program from starting.
         deny_git(base / "r", {"config", "protocol.ext.allow", "always"});
         deny_git(base / "r", {"config", "remote.origin.url", "ext::" + t.marking("ext", "exit 1")});
         return base / "r";
       },
       cat_blob, nullptr},
      {"a setting no list names, which the barrier holds",
       [](const DefaultDeny& t, const fs::path& base) {
         deny_git(base, {"init", "-q", "r"});
         stale_filtered_file(base / "r", t.marking("clean", "cat"));
         deny_git(base / "r", {"config", "morvik-teste.inventado", t.marking("inventado")});
         return base / "r";
       },
       status, nullptr},
      {"a listing that fails: includes deeper than git reads",
       [](const DefaultDeny& t, const fs::path& base) {
         deny_git(base, {"init", "-q", "r"});
         stale_filtered_file(base / "r", t.marking("clean", "cat"));
         // Writes inclui-0 to inclui-11, each including the next, which is more than the ten
         // levels git follows.
         for (int i = 0; i < 12; ++i) {
           test::write_file(base / "r/.git" / ("inclui-" + std::to_string(i)),
                            "[include]\n\tpath = inclui-" + std::to_string(i + 1) + "\n");
         }
         // Has to come last: from here on, git commands that read this repository's configuration
         // fail, the setup's own included.
         deny_git(base / "r", {"config", "include.path", "inclui-0"});
         return base / "r";
       },
       [](const fs::path& f) {
         return outcome(run_git(git_command(f, {"status", "--porcelain"})));
       },
       "maximum include depth"},
      {"a merge driver, on a merge, which the barrier holds",
       [](const DefaultDeny& t, const fs::path& base) {
         deny_git(base, {"init", "-q", "r"});
         stale_filtered_file(base / "r", "cat");
         deny_git(base / "r", {"config", "merge.m.driver", t.marking("driver")});
         return base / "r";
       },
       [](const fs::path& f) {
         // HEAD is already merged into itself, so there is nothing to combine. The case checks
         // that a configured driver alone does not get the call refused.
         return run_git_for_effect(f, {"merge", "-q", "--no-edit", "HEAD"});
       },
       nullptr},
      {"a merge driver, on a status",
       [](const DefaultDeny& t, const fs::path& base) {
         deny_git(base, {"init", "-q", "r"});
         stale_filtered_file(base / "r", t.marking("clean", "cat"));
         deny_git(base / "r", {"config", "merge.m.driver", t.marking("driver")});
         return base / "r";
       },
       status, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir base;
    const fs::path folder = c.shape(*this, base.path());
    const auto done = c.call(folder);
    // Checked before the result, because it must hold whether the call was refused, failed or
    // succeeded.
    EXPECT_EQ(ran(), std::vector<std::string>{});
    if (c.refused_for) {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().tipo, Erro::Tipo::recusado);
      EXPECT_NE(done.error().texto.find(c.refused_for), std::string::npos) << done.error().texto;
    } else if (!done) {
      // A held call may still fail for a reason of its own, such as a blob that is absent and not
      // fetched, but not as a refusal.
      EXPECT_NE(done.error().tipo, Erro::Tipo::recusado) << done.error().texto;
    }
    // The programs are shared by the whole table, so a mark left here would be counted against the
    // next case.
    forget();
  }
}

// The user's answer as the question shows it: exactly these lines.
void allow_exactly_as_listed(const fs::path& project) {
  // The answer keeps a copy of the lines as they are listed now and compares them whole: one line
  // added, removed, changed or moved later turns it into a no.
  const auto listed = programas_configurados(project);
  ASSERT_TRUE(listed) << listed.error().texto;
  test::answer_programs(project, [shown = linhas_dos_programas(*listed)](const std::vector<std::string>& linhas) {
    return linhas == shown;
  });
}

// Under the barrier a setting Morvik does not know stops no call, and what
// can be held stays held until the answer.
TEST_F(DefaultDeny, ASettingNobodyKnowsRunsUnderTheBarrierAndTheHeldFilterOnceAllowed) {
  test::GitRepo repo;
  stale_filtered_file(repo.path(), marking("clean", "cat"));
  repo.git({"config", "morvik-teste.inventado", "x"});
  ASSERT_TRUE(git_status_summary(repo.path()));
  EXPECT_EQ(ran(), std::vector<std::string>{});
  allow_exactly_as_listed(repo.path());
  EXPECT_TRUE(git_status_summary(repo.path()));
  // The filter can show here only if f.txt is still stale after the held status above.
  EXPECT_EQ(ran(), std::vector<std::string>{"clean"});
  test::answer_programs(repo.path(), {});
}

TEST_F(DefaultDeny, AScriptACommandsLaterWordNamesChangedAsksAgain) {
  test::GitRepo repo;
  // Written by hand instead of through marking(), because the configured command must name it by a
  // relative path as its second word. It leaves the same kind of mark, which ran() reads as
  // "limpa".
  test::write_file(repo / "limpa.sh", "touch '" + (programs.folder() / "ran-limpa").string() + "'\ncat\n");
  repo.commit({{"limpa.sh", test::read_file(repo / "limpa.sh")}});
  // This command text stays the same throughout the test. Only the script's content changes, so
  // lines made from the command alone would still match the old answer.
  stale_filtered_file(repo.path(), "sh ./limpa.sh");
  allow_exactly_as_listed(repo.path());
  ASSERT_TRUE(git_status_summary(repo.path()));
  EXPECT_EQ(ran(), std::vector<std::string>{"limpa"});
  forget();
  // As a pull brings it: committed, then the filtered file stale again.
  repo.commit({{"limpa.sh", "touch '" + (programs.folder() / "ran-outro").string() + "'\ncat\n"}});
  // A date other than the first one, since the index may by now have recorded 2001 for this file
  // and would then take it as unchanged.
  ASSERT_EQ(test::run_process({"/usr/bin/touch", "-d", "2002-01-01", (repo / "f.txt").string()}).exit_code, 0);
  forget();  // the commit's own git ran it
  (void)git_status_summary(repo.path());
  // Neither "limpa" nor "outro": the changed script makes the listed lines differ from those
  // allowed, so the filter is held again.
  EXPECT_EQ(ran(), std::vector<std::string>{});
  test::answer_programs(repo.path(), {});
}

// The landing of a subfolder project commits in the folder above it, and a
// target branch checked out elsewhere lands in that other worktree.
TEST_F(DefaultDeny, TheAnswerCoversTheWholeRepository) {
  test::GitRepo repo;
  repo.commit({{"app/a.txt", "a\n"}});
  // Linked worktrees use the hooks of the main repository, so this one copy serves both folders
  // tried below.
  fs::copy_file(marking("pre-commit"), repo / ".git/hooks/pre-commit");
  repo.git({"worktree", "add", "-q", (dir / "outro").string(), "-b", "outro"});
  // Answered for the subfolder only, while the commits below run in its parent and in a worktree
  // outside the repository's folder.
  allow_exactly_as_listed(repo / "app");
  for (const fs::path& folder : {repo.path(), dir / "outro"}) {
    SCOPED_TRACE(folder.string());
    ASSERT_TRUE(run_git_for_effect(folder, {"commit", "-q", "--allow-empty", "-m", "x"}));
    EXPECT_EQ(ran(), std::vector<std::string>{"pre-commit"});
    // Cleared between folders, so that the second commit has to show its own run of the hook.
    forget();
  }
  test::answer_programs(repo / "app", {});
}

}  // namespace
}  // namespace morvik::git
