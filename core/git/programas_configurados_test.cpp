// What a folder copied with its .git brings along: the programs its own
// configuration names are found, the user's global ones are not theirs to
// ask about, and a read-only status given the switches starts none of them.
#include "core/git/programas_configurados.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "core/git/resumo.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

// A shell program that leaves `marker` behind when something starts it,
// then runs `then`.
void marking_program(const fs::path& script, const fs::path& marker, std::string_view then) {
  // The marker's path is part of the script's bytes, so the same script written with another
  // marker keeps its name and mode but has another digest. With `then` as "cat" the script passes
  // its input through, as a filter must. The path goes between single quotes: it may hold spaces,
  // but not a quote.
  test::write_file(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n" + std::string(then) + "\n");
  ::chmod(script.c_str(), 0755);
}

// Cuts the line ends git prints after an answer, so that the rest can be used as a path. The exit
// code is not looked at: a failed call gives whatever it printed, often nothing.
std::string trimmed_output(const std::vector<std::string>& argv) {
  auto out = test::run_process(argv).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A repository of its own at `path`, added and committed as a submodule.
void add_submodule(const test::GitRepo& repo, const std::string& path) {
  // The submodule is a clone of `inner`, with its own git folder under the outer repository's
  // .git/modules, so `inner` need not outlive this call.
  test::GitRepo inner;
  inner.commit({{"x.txt", "x\n"}});
  // Git refuses to clone a submodule from a local path unless the file protocol is allowed. Given
  // with -c, the permission holds for this one call and leaves no setting in .git/config that a
  // listing would then show.
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path().string(), path});
  repo.git({"commit", "-q", "-m", "submodule"});
}

// The lines with each content digest cut to its mark and each file the
// setting comes from named from the repository, which the table cannot know
// in advance.
std::vector<std::string> without_digests(std::vector<std::string> lines, const fs::path& repository) {
  // The prefix is matched as text, so it has to be the resolved path: with a temporary folder
  // reached through a link, the unresolved one would match nothing. " [/tmp/r/.git/config]"
  // becomes " [.git/config]"; a file outside the repository keeps its full path.
  const std::string root = " [" + fs::canonical(repository).string() + "/";
  for (auto& line : lines) {
    if (const auto at = line.find(root); at != std::string::npos) line.replace(at, root.size(), " [");
    if (const auto at = line.find(" (sha256 "); at != std::string::npos) {
      // Replaces from the space before the bracket through the closing one. With `at` 10 and 64
      // hex digits, ")" stands at 83, so 83 + 1 - 10 = 74 characters give way to " (sha256)".
      line.replace(at, line.find(')', at) + 1 - at, " (sha256)");
    }
  }
  return lines;
}

// A repository with one commit, and a folder apart from it for markers and user configuration. It
// is a plain struct so that the table test can make a new one for each row, while the fixture
// below inherits it for tests that need just one.
struct Repository {
  Repository() { repo.commit({{"a.txt", "um\n"}}); }

  fs::path hooks() const { return repo / ".git/hooks"; }

  // Members are built in the order they are declared: the git environment has to stand before
  // `repo`, whose making already runs git, and the constructor's commit comes after all three.
  test::GitEnvironment git_env;
  test::GitRepo repo;
  test::TempDir dir;
};

class ConfiguredPrograms : public ::testing::Test, public Repository {};

// Each row shapes a new repository, lists it, and compares the shown lines whole and in order. A
// setting that should stay out is therefore checked as strictly as one that should be there, and a
// change in the listing's order fails too.
TEST(RepositoryOwnPrograms, ListsTheSettingsThatNameProgramsAndTheHooks) {
  const struct {
    const char* name;
    std::function<void(const Repository&)> shape;
    std::vector<std::string> listed;
  } cases[] = {
      {"a plain repository", [](const Repository&) {}, {}},
      {"settings that name no program",
       [](const Repository& t) {
         // Each of these is written to the repository's own configuration, yet the expected list
         // is empty: they are among the harmless settings, and filter.lfs.required alone names no
         // command.
         t.repo.git({"config", "user.name", "x"});
         t.repo.git({"config", "filter.lfs.required", "true"});
         t.repo.git({"config", "core.autocrlf", "false"});
       },
       {}},
      {"filters, drivers, hooks path, ssh, editors, pagers, signing, includes",
       [](const Repository& t) {
         // Git lowers the case of a key's section and last part but keeps the middle:
         // core.hooksPath is listed as core.hookspath, while filter.Marca.clean keeps its capital.
         // None of the files named here is created, so no line carries a digest, and the include
         // of a missing file is still listed.
         for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                  {"filter.Marca.clean", "./limpa %f"},
                  {"filter.Marca.smudge", "./suja"},
                  {"filter.outro.process", "./processa"},
                  {"merge.marca.driver", "./junta %A %O %B"},
                  {"diff.marca.textconv", "./mostra"},
                  {"diff.marca.command", "./compara"},
                  {"diff.external", "./fora"},
                  {"core.hooksPath", "ganchos"},
                  {"core.sshCommand", "./ssh"},
                  {"core.editor", "./ed"},
                  {"core.pager", "./mais"},
                  {"pager.log", "./mais"},
                  {"sequence.editor", "./ed"},
                  {"gpg.program", "./assina"},
                  {"gpg.ssh.program", "./assina"},
                  {"gpg.ssh.defaultKeyCommand", "./chave"},
                  {"includeIf.gitdir:/x/.path", "/nada"},
              }) {
           t.repo.git({"config", key, value});
         }
       },
       // The core settings join the section git's own init wrote.
       {"core.hookspath=ganchos [.git/config]", "core.sshcommand=./ssh [.git/config]", "core.editor=./ed [.git/config]",
        "core.pager=./mais [.git/config]", "filter.Marca.clean=./limpa %f [.git/config]",
        "filter.Marca.smudge=./suja [.git/config]", "filter.outro.process=./processa [.git/config]",
        "merge.marca.driver=./junta %A %O %B [.git/config]", "diff.marca.textconv=./mostra [.git/config]",
        "diff.marca.command=./compara [.git/config]", "diff.external=./fora [.git/config]",
        "pager.log=./mais [.git/config]", "sequence.editor=./ed [.git/config]", "gpg.program=./assina [.git/config]",
        "gpg.ssh.program=./assina [.git/config]", "gpg.ssh.defaultkeycommand=./chave [.git/config]",
        "includeif.gitdir:/x/.path=/nada [.git/config]"}},
      {"a filter whose name holds '='",
       [](const Repository& t) {
         // The shown line is filter.a=b.clean=./limpa, where the key ends at the second "=".
         // Cutting at the first one would give the key "filter.a", which names no driver.
         t.repo.git({"config", "filter.a=b.clean", "./limpa"});
       },
       {"filter.a=b.clean=./limpa [.git/config]"}},
      {"a populated submodule's own settings and hooks, after the repository's",
       [](const Repository& t) {
         t.repo.git({"config", "core.sshCommand", "./ssh"});
         add_submodule(t.repo, "mod/sub");
         const fs::path inner = t.repo / "mod/sub";
         // Run with -C inside the submodule, since repo.git would write to the outer repository's
         // configuration. The setting lands in .git/modules/mod/sub/config, because mod/sub/.git
         // is a file pointing there and not a folder.
         test::run_process({test::real_git(), "-C", inner.string(), "config", "filter.dentro.clean", "./limpa"});
         const auto inner_hooks =
             trimmed_output({test::real_git(), "-C", inner.string(), "rev-parse", "--git-path", "hooks"});
         // Git may answer with an absolute path or with one relative to the folder it ran in, so a
         // relative answer is joined to the submodule's checkout and not to the test's current
         // folder.
         marking_program(fs::path(inner_hooks).is_absolute() ? fs::path(inner_hooks) / "pre-commit"
                                                             : inner / inner_hooks / "pre-commit",
                         t.dir / "m", "");
       },
       {"core.sshcommand=./ssh [.git/config]", "mod/sub: filter.dentro.clean=./limpa [.git/modules/mod/sub/config]",
        "mod/sub: hooks/pre-commit (sha256) [.git/modules/mod/sub/hooks]"}},
      {"what an included file names, and the include",
       [](const Repository& t) {
         // A relative include path starts from the folder of the file that holds it, so "extra" is
         // .git/extra. The include is listed first, with the digest of that file, then what the
         // file sets, with the file itself as the source.
         test::write_file(t.repo / ".git/extra", "[filter \"x\"]\n\tclean = ./limpa\n");
         t.repo.git({"config", "include.path", "extra"});
       },
       {"include.path=extra (sha256) [.git/config]", "filter.x.clean=./limpa [.git/extra]"}},
      {"what a conditional include names, whatever its condition",
       [](const Repository& t) {
         test::write_file(t.repo / ".git/extra", "[filter \"x\"]\n\tclean = ./limpa\n");
         // The repository's main git folder does not meet this condition, but that of a linked
         // worktree would. Listing only what applies here would let the filter start unasked in
         // such a worktree.
         t.repo.git({"config", "includeIf.gitdir:**/.git/worktrees/**.path", "extra"});
       },
       {"includeif.gitdir:**/.git/worktrees/**.path=extra (sha256) [.git/config]",
        "filter.x.clean=./limpa [.git/extra]"}},
      {"hooks git would start; samples and files it may not run are left out",
       [](const Repository& t) {
         // Of the four, post-merge is written without the executable bit, so git would not run it
         // and it is left out. The link to /bin/true is followed: what it points at can run, and
         // its content gives the digest. The expected lines are in name order, not in the order of
         // creation.
         marking_program(t.hooks() / "post-checkout", t.dir / "m", "");
         marking_program(t.hooks() / "pre-commit", t.dir / "m", "");
         test::write_file(t.hooks() / "post-merge", "#!/bin/sh\n");
         fs::create_symlink("/bin/true", t.hooks() / "post-rewrite");
       },
       {"hooks/post-checkout (sha256) [.git/hooks]", "hooks/post-rewrite (sha256) [.git/hooks]",
        "hooks/pre-commit (sha256) [.git/hooks]"}},
      {"a linked hooks folder, by where it points",
       [](const Repository& t) {
         fs::create_directories(t.repo / "partilhados");
         marking_program(t.repo / "partilhados/pre-commit", t.dir / "m", "");
         // The folder has to go first, as a link cannot be made over an existing path. The source
         // shown is then the link's target, partilhados, and not .git/hooks.
         fs::remove_all(t.hooks());
         fs::create_directory_symlink(t.repo / "partilhados", t.hooks());
       },
       {"hooks/pre-commit (sha256) [partilhados]"}},
      {"no hooks folder", [](const Repository& t) { fs::remove_all(t.hooks()); }, {}},
      // git takes .git/hooks wherever the condition does not hold.
      {"a hooks path under a condition, beside .git/hooks",
       [](const Repository& t) {
         // Which folder git uses changes with the branch, so the hooks of both are listed. The two
         // relative paths start from different places: the include from .git, the hooks path from
         // the top of the work tree.
         marking_program(t.hooks() / "pre-commit", t.dir / "m", "");
         marking_program(t.repo / "ganchos/pre-push", t.dir / "m", "");
         test::write_file(t.repo / ".git/ganchos.inc", "[core]\n\thooksPath = ganchos\n");
         t.repo.git({"config", "includeIf.onbranch:nenhum.path", "ganchos.inc"});
       },
       {"includeif.onbranch:nenhum.path=ganchos.inc (sha256) [.git/config]",
        "core.hookspath=ganchos [.git/ganchos.inc]", "hooks/pre-commit (sha256) [.git/hooks]",
        "hooks/pre-push (sha256) [ganchos]"}},
      {"a setting of the worktree's own scope",
       [](const Repository& t) {
         // The extension has to be on before the next call: without it, --worktree writes to the
         // common .git/config. The extension itself is harmless and gets no line.
         t.repo.git({"config", "extensions.worktreeConfig", "true"});
         t.repo.git({"config", "--worktree", "filter.w.smudge", "./suja"});
       },
       {"filter.w.smudge=./suja [.git/config.worktree]"}},
      {"a partial clone's promisor and its remote's programs",
       [](const Repository& t) {
         // In a partial clone even a read may fetch a missing object from the promisor remote.
         // That makes the remote's address and its uploadpack command things a status could start,
         // and an ext:: address is itself a command, which git runs only where protocol.ext.allow
         // permits it.
         t.repo.git({"config", "extensions.partialClone", "origin"});
         t.repo.git({"config", "remote.origin.url", "ext::sh -c x"});
         t.repo.git({"config", "remote.origin.uploadpack", "./envia"});
         t.repo.git({"config", "protocol.ext.allow", "always"});
       },
       {"extensions.partialclone=origin [.git/config]", "remote.origin.url=ext::sh -c x [.git/config]",
        "remote.origin.uploadpack=./envia [.git/config]", "protocol.ext.allow=always [.git/config]"}},
      {"a work tree elsewhere",
       [](const Repository& t) {
         // A relative core.worktree starts from the git folder: from .git, ../../outra climbs to
         // the repository, then to its parent, which is where the folder is made.
         fs::create_directories(t.repo.path().parent_path() / "outra");
         t.repo.git({"config", "core.worktree", "../../outra"});
       },
       {"core.worktree=../../outra [.git/config]"}},
      {"a setting no list names",
       [](const Repository& t) {
         // The note after the dash appears only while the barrier is in force, and the row expects
         // its Portuguese wording, so it depends on both.
         t.repo.git({"config", "morvik-teste.inventado", "x"});
       },
       {"morvik-teste.inventado=x [.git/config] — configuração que o Morvik não conhece, não se sabe que rode algo"}},
      {"an alias, even one that runs what another prints",
       [](const Repository& t) {
         // Git runs an alias only when it is called by that name, and ignores one that bears the
         // name of a built-in command, so alias.status cannot change what a status does.
         t.repo.git({"config", "alias.st", "!sh -c \"$(cat ./x)\""});
         t.repo.git({"config", "alias.status", "!./x"});
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repository for each row, since settings left by one would show up in the next one's
    // list.
    Repository fresh;
    c.shape(fresh);
    const auto listed = programas_configurados(fresh.repo.path());
    ASSERT_TRUE(listed) << listed.error().texto;
    EXPECT_EQ(without_digests(linhas_dos_programas(*listed), fresh.repo.path()), c.listed);
  }
}

TEST_F(ConfiguredPrograms, TheUsersGlobalConfigurationAndAFolderOutsideAnyRepositoryHaveNone) {
  test::EnvGuard env;
  const auto global = dir / "gitconfig";
  // Both settings would be listed if they stood in .git/config; here they are the user's, so the
  // repository's list stays empty. The second folder has no repository around it, and that must
  // give an empty list and not an error.
  test::write_file(global, "[filter \"lfs\"]\n\tclean = git-lfs clean -- %f\n[core]\n\thooksPath = /ganchos\n");
  env.set("GIT_CONFIG_GLOBAL", global.string());
  for (const fs::path& folder : {repo.path(), dir.path()}) {
    const auto listed = programas_configurados(folder);
    ASSERT_TRUE(listed) << listed.error().texto;
    EXPECT_EQ(*listed, std::vector<ProgramaConfigurado>{});
  }
}

// `git lfs install --local` copies the user's own block into the repository:
// a value the user's configuration gives the same key is theirs. Another
// value, or one whose words name a file of the repository's, is the
// repository's.
TEST_F(ConfiguredPrograms, TheUsersOwnValueCopiedIntoTheRepositoryIsNotListed) {
  test::EnvGuard env;
  const auto global = dir / "gitconfig";
  test::write_file(global,
                   "[filter \"lfs\"]\n\tclean = git-lfs clean -- %f\n\tsmudge = git-lfs smudge -- %f\n"
                   "\tprocess = git-lfs filter-process\n\trequired = true\n"
                   "[filter \"meu\"]\n\tclean = ./limpa\n");
  env.set("GIT_CONFIG_GLOBAL", global.string());
  marking_program(repo / "limpa", dir / "m", "cat");
  // The script has to exist inside the checkout: that is what makes filter.meu.clean the
  // repository's, although the user's configuration holds the very same value.
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"filter.lfs.clean", "git-lfs clean -- %f"},
                                                        {"filter.lfs.smudge", "git-lfs smudge -- %f"},
                                                        {"filter.lfs.process", "git-lfs filter-process"},
                                                        {"filter.lfs.required", "true"},
                                                        {"filter.meu.clean", "./limpa"},
                                                        {"filter.outro.smudge", "git-lfs smudge -- %f"},
                                                        {"filter.lfs.smudge", "git-lfs smudge --skip -- %f"}}) {
    // With --add the second filter.lfs.smudge stands beside the first; a plain set would replace
    // it. The copies of the user's values drop out, leaving the other smudge value, ./limpa, and
    // filter.outro, a key the user never set. The lfs smudge comes first though it was added last,
    // because git puts it in the section that already exists.
    repo.git({"config", "--add", key, value});
  }
  const auto listed = programas_configurados(repo.path());
  ASSERT_TRUE(listed) << listed.error().texto;
  EXPECT_EQ(without_digests(linhas_dos_programas(*listed), repo.path()),
            (std::vector<std::string>{"filter.lfs.smudge=git-lfs smudge --skip -- %f [.git/config]",
                                      "filter.meu.clean=./limpa (sha256) [.git/config]",
                                      "filter.outro.smudge=git-lfs smudge -- %f [.git/config]"}));
}

// Some guides have every repository keep its hooks in its own work tree:
// then a plain clone's committed hooks are what git runs there.
TEST_F(ConfiguredPrograms, TheUsersRelativeHooksPathListsTheWorkTreesFolder) {
  test::EnvGuard env;
  const auto global = dir / "gitconfig";
  test::write_file(global, "[core]\n\thooksPath = .githooks\n");
  env.set("GIT_CONFIG_GLOBAL", global.string());
  // The user's relative path is resolved from the top of each work tree, so these files come with
  // the repository. The expected list holds the hook but no core.hookspath line, as that setting
  // is the user's.
  marking_program(repo / ".githooks/pre-commit", dir / "m", "");
  const auto listed = programas_configurados(repo.path());
  ASSERT_TRUE(listed) << listed.error().texto;
  EXPECT_EQ(without_digests(linhas_dos_programas(*listed), repo.path()),
            std::vector<std::string>{"hooks/pre-commit (sha256) [.githooks]"});
}

// What the user allowed is what runs: the same names over other content are
// another list, so the answer no longer covers them.
TEST_F(ConfiguredPrograms, WhatRunsChangedAfterwardsListsAnew) {
  marking_program(hooks() / "post-checkout", dir / "m", "");
  marking_program(repo / "limpa", dir / "m", "cat");
  marking_program(repo / "limpa.sh", dir / "m", "cat");
  marking_program(dir / "alvo", dir / "m", "");
  // The link's target lies outside the repository, so a digest of the link alone, or one taken
  // only of files inside, would miss a change to what runs.
  fs::create_symlink(dir / "alvo", hooks() / "pre-commit");
  // The included file sets only user.name, which gets no line of its own. A change in it can
  // therefore show only through the digest on the include.path line.
  test::write_file(repo / ".git/extra", "[user]\n\tname = x\n");
  repo.git({"config", "filter.x.clean", "./limpa %f"});
  repo.git({"config", "filter.y.clean", "/usr/bin/cat"});
  repo.git({"config", "filter.z.clean", "sh ./limpa.sh"});
  repo.git({"config", "include.path", "extra"});
  const auto before = programas_configurados(repo.path());
  ASSERT_TRUE(before) << before.error().texto;
  // Six entries: filters x, y and z at 0 to 2, include.path at 3, then the hooks post-checkout and
  // pre-commit. The checks below index into the list, so a wrong size has to end the test here.
  ASSERT_EQ(before->size(), 6u);
  EXPECT_FALSE((*before)[0].conteudo.empty()) << "a script inside the checkout";
  EXPECT_TRUE((*before)[1].conteudo.empty()) << "a program outside it";
  EXPECT_FALSE((*before)[2].conteudo.empty()) << "a script a later word names";
  EXPECT_FALSE((*before)[3].conteudo.empty()) << "the included file";

  // The changes pile up in one repository and run in this order; the last one rewrites a hook that
  // the one before it created.
  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"the hook", [&] { marking_program(hooks() / "post-checkout", dir / "outro", ""); }},
      {"a linked hook's target", [&] { marking_program(dir / "alvo", dir / "outro", ""); }},
      {"the filter's script", [&] { marking_program(repo / "limpa", dir / "outro", "cat"); }},
      {"the script a later word names", [&] { marking_program(repo / "limpa.sh", dir / "outro", "cat"); }},
      {"the included file", [&] { test::write_file(repo / ".git/extra", "[user]\n\tname = y\n"); }},
      {"a hook of a custom hooks folder",
       [&] {
         // Setting the hooks path adds a line by itself, so this step would differ whatever the
         // hook holds. The step after it changes only the script's content, and so shows that
         // hooks in a custom folder have their digest taken too.
         marking_program(repo / "ganchos/pre-push", dir / "m", "");
         repo.git({"config", "core.hooksPath", "ganchos"});
       }},
      {"that hook again", [&] { marking_program(repo / "ganchos/pre-push", dir / "outro", ""); }},
  };
  // The lines are kept with their digests: several of these changes alter nothing else, and
  // without_digests would make the lists equal.
  auto last = linhas_dos_programas(*before);
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    c.change();
    // Lists are kept while what they were read from is unchanged, so this also checks that each
    // change makes the kept list be read again.
    const auto after = programas_configurados(repo.path());
    ASSERT_TRUE(after) << after.error().texto;
    EXPECT_NE(linhas_dos_programas(*after), last);
    // Each list is compared with the one just before it. Against the first list, one early
    // difference would let every later change pass unnoticed.
    last = linhas_dos_programas(*after);
  }
}

}  // namespace
}  // namespace morvik::git
