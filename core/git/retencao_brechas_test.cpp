// Layouts and settings that reach a program of the repository's past the
// hold: before the user's answer nothing of the repository's runs, and after
// it a change of what runs asks again.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "core/git/branches.hpp"
#include "core/git/programas_configurados.hpp"
#include "core/git/resumo.hpp"
#include "core/git/retencao.hpp"
#include "core/git/runner.hpp"
#include "core/git/test_programas.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

// A file named by "~<user>/", as git expands it: in that user's home.
class InTheUsersHome {
 public:
  explicit InTheUsersHome(std::string_view content) {
    const passwd* user = ::getpwuid(::getuid());
    name_ = user->pw_name;
    file_ = fs::path(user->pw_dir) / ("morvik-brecha-" + std::to_string(::getpid()) + ".inc");
    test::write_file(file_, content);
  }
  ~InTheUsersHome() { fs::remove(file_); }
  InTheUsersHome(const InTheUsersHome&) = delete;
  InTheUsersHome& operator=(const InTheUsersHome&) = delete;

  std::string as_git_names_it() const { return "~" + name_ + "/" + file_.filename().string(); }

 private:
  std::string name_;
  fs::path file_;
};

struct Loopholes : ::testing::Test {
  std::string marking(const std::string& name, std::string_view then = "") const { return programs.make(name, then); }
  std::vector<std::string> ran() const { return programs.ran(); }

  test::GitEnvironment git_env;
  test::MarkingPrograms programs;
  std::optional<InTheUsersHome> in_home;
};

void loophole_git(const fs::path& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {test::real_git(), "-C", folder.string()});
  const auto done = test::run_process(args);
  ASSERT_EQ(done.exit_code, 0) << done.err;
}

void loophole_stale(const fs::path& file, const char* when) {
  ASSERT_EQ(test::run_process({"/usr/bin/touch", "-d", when, file.string()}).exit_code, 0);
}

// "r" under `base` with f.txt committed under filter "m" and stale, so the
// next status runs the filter again; the filter itself is left to the row.
fs::path loophole_repository(const fs::path& base) {
  loophole_git(base, {"init", "-q", "-b", "main", "r"});
  const fs::path r = base / "r";
  test::write_file(r / ".gitattributes", "*.txt filter=m\n");
  test::write_file(r / "f.txt", "um\n");
  loophole_git(r, {"add", "."});
  loophole_git(r, {"commit", "-q", "-m", "filtrado"});
  loophole_stale(r / "f.txt", "2001-01-01");
  return r;
}

std::string loophole_filter(const std::string& clean) { return "[filter \"m\"]\n\tclean = " + clean + "\n"; }

// The repository "<name>" under `base` whose filter `clean` runs on the
// next status in it.
fs::path filtered_beside(const fs::path& base, const std::string& name, const std::string& clean) {
  const fs::path r = loophole_repository(base);
  fs::rename(r, base / name);
  loophole_git(base / name, {"config", "filter.m.clean", clean});
  return base / name;
}

// The index of `r` with the gitlink "abcdefg" renamed to `path` (as long),
// and its checksum made again: an index git reads though it never writes one.
void rename_gitlink(const fs::path& r, const std::string& path) {
  std::string index = test::read_file(r / ".git/index");
  const auto at = index.find("abcdefg");
  ASSERT_NE(at, std::string::npos);
  index.replace(at, path.size(), path);
  index.resize(index.size() - 20);
  test::write_file(r / ".git/sem-soma", index);
  const auto sum = test::run_process({"/usr/bin/sha1sum", (r / ".git/sem-soma").string()});
  fs::remove(r / ".git/sem-soma");
  ASSERT_EQ(sum.exit_code, 0);
  for (std::size_t i = 0; i < 40; i += 2) index += static_cast<char>(std::stoi(sum.out.substr(i, 2), nullptr, 16));
  test::write_file(r / ".git/index", index);
}

TEST_F(Loopholes, NothingRunsBeforeTheAnswer) {
  const struct {
    const char* name;
    // Shapes a repository under the folder given and answers where to call.
    std::function<fs::path(Loopholes&, const fs::path&)> shape;
  } cases[] = {
      {"an include named from a user's home by ~user/",
       [](Loopholes& t, const fs::path& base) {
         const fs::path r = loophole_repository(base);
         t.in_home.emplace(loophole_filter(t.marking("tilde", "cat")));
         loophole_git(r, {"config", "include.path", t.in_home->as_git_names_it()});
         return r;
       }},
      {"an include whose path climbs out of a link",
       [](Loopholes& t, const fs::path& base) {
         const fs::path r = loophole_repository(base);
         fs::create_directories(base / "fora/fundo");
         test::write_file(base / "fora/mau.inc", loophole_filter(t.marking("link-dotdot", "cat")));
         fs::create_directory_symlink(base / "fora/fundo", r / ".git/atalho");
         loophole_git(r, {"config", "include.path", "atalho/../mau.inc"});
         return r;
       }},
      // git runs in the project, and there its own /proc/self/cwd is.
      {"an include by /proc/self/cwd",
       [](Loopholes& t, const fs::path& base) {
         const fs::path r = loophole_repository(base);
         test::write_file(r / "mau.inc", loophole_filter(t.marking("proc-include", "cat")));
         loophole_git(r, {"config", "include.path", "/proc/self/cwd/mau.inc"});
         return r;
       }},
      {"an include by /dev/fd, which leads to /proc/self",
       [](Loopholes& t, const fs::path& base) {
         const fs::path r = loophole_repository(base);
         test::write_file(r / "mau.inc", loophole_filter(t.marking("fd-include", "cat")));
         loophole_git(r, {"config", "include.path", "/dev/fd/../cwd/mau.inc"});
         return r;
       }},
      {"the hooks folder linked by /proc/self/cwd",
       [](Loopholes& t, const fs::path& base) {
         loophole_git(base, {"init", "-q", "-b", "main", "r"});
         const fs::path r = base / "r";
         loophole_git(r, {"commit", "-q", "--allow-empty", "-m", "r"});
         for (const char* hook : {"pre-commit", "post-commit", "reference-transaction"}) {
           fs::create_directories(r / ".ganchos");
           fs::copy_file(t.marking(hook), r / ".ganchos" / hook);
         }
         fs::remove_all(r / ".git/hooks");
         fs::create_directory_symlink("/proc/self/cwd/.ganchos", r / ".git/hooks");
         return r;
       }},
      {"a gitlink leading out of the top level, to a checkout beside it",
       [](Loopholes& t, const fs::path& base) {
         const fs::path side = filtered_beside(base, "side", t.marking("side", "cat"));
         loophole_git(base, {"init", "-q", "-b", "main", "r"});
         const fs::path r = base / "r";
         loophole_git(r, {"commit", "-q", "--allow-empty", "-m", "r"});
         const std::string head = test::run_process({test::real_git(), "-C", side.string(), "rev-parse", "HEAD"}).out;
         loophole_git(r, {"update-index", "--add", "--cacheinfo", "160000," + head.substr(0, 40) + ",abcdefg"});
         rename_gitlink(r, "../side");
         return r;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir base;
    const fs::path folder = c.shape(*this, base.path());
    const auto done = git_status_summary(folder);
    EXPECT_EQ(ran(), std::vector<std::string>{}) << (done ? "" : done.error().texto);
    if (!done) {
      EXPECT_EQ(done.error().tipo, Erro::Tipo::recusado) << done.error().texto;
    }
    // A commit runs the hooks, and a branch made the reference hooks.
    (void)run_git_for_effect(folder, {"commit", "-q", "--allow-empty", "-m", "x"});
    (void)create_branch(folder, "zd-1-t1", "HEAD");
    EXPECT_EQ(ran(), std::vector<std::string>{});
    programs.forget();
  }
}

// A submodule's ".git" file that names another repository's git folder:
// git would work on that repository's index as the submodule's, so the
// project is refused as one laid out so itself is.
TEST_F(Loopholes, ASubmoduleNamingAnotherRepositoryLeavesItAsItWas) {
  const test::TempDir base;
  const fs::path outra = filtered_beside(base.path(), "outra", marking("outra", "cat"));
  test::write_file(outra / ".git/info/attributes", "* filter=m\n");
  test::GitRepo inner;
  inner.commit({{"x.txt", "x\n"}});
  loophole_git(base.path(), {"init", "-q", "-b", "main", "r"});
  const fs::path r = base.path() / "r";
  loophole_git(r, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path().string(), "sub"});
  loophole_git(r, {"commit", "-q", "-m", "sub"});
  test::write_file(r / "sub/.git", "gitdir: " + (outra / ".git").string() + "\n");
  loophole_stale(r / "sub/x.txt", "2001-01-01");
  const std::string index = test::read_file(outra / ".git/index");
  const auto read = git_status_summary(r);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().tipo, Erro::Tipo::recusado) << read.error().texto;
  (void)run_git(git_command(r, {"status", "--porcelain"}));
  EXPECT_EQ(test::read_file(outra / ".git/index"), index);
  EXPECT_EQ(ran(), std::vector<std::string>{});
}

// A plain .git folder whose "commondir" file names another repository's:
// git keeps refs, objects and config there, so a branch made in the project
// lands in that other repository.
TEST_F(Loopholes, ABranchMadeInTheProjectStaysInIt) {
  const test::TempDir base;
  loophole_git(base.path(), {"init", "-q", "-b", "main", "outra"});
  loophole_git(base.path() / "outra", {"commit", "-q", "--allow-empty", "-m", "outra"});
  loophole_git(base.path(), {"init", "-q", "-b", "main", "r"});
  loophole_git(base.path() / "r", {"commit", "-q", "--allow-empty", "-m", "r"});
  test::write_file(base.path() / "r/.git/commondir", "../../outra/.git\n");
  (void)create_branch(base.path() / "r", "zd-1-t1", "HEAD");
  const auto others = test::run_process(
      {test::real_git(), "-C", (base.path() / "outra").string(), "branch", "--list", "--format=%(refname:short)"});
  EXPECT_EQ(others.out, "main\n");
}

// A command that runs what another prints: what the setting runs cannot be
// told, so no answer covers it and it stays held, allowed or not.
TEST_F(Loopholes, WhatCannotBeToldStaysHeldEvenOnceAllowed) {
  const struct {
    const char* name;
    std::function<void(const Loopholes&, const fs::path&)> set;
  } cases[] = {
      {"a filter that runs what another command prints",
       [](const Loopholes& t, const fs::path& r) {
         loophole_git(r, {"config", "filter.m.clean", "$(echo " + t.marking("subst", "cat") + ")"});
       }},
      {"the same by backquotes, inside double quotes",
       [](const Loopholes& t, const fs::path& r) {
         loophole_git(r, {"config", "filter.m.clean", "\"`echo " + t.marking("backquote", "cat") + "`\""});
       }},
      // Each of these runs a script a pull may change while the words stay.
      {"a filter that enters a folder first",
       [](const Loopholes& t, const fs::path& r) {
         test::write_file(r / "tools/limpa.sh", "'" + t.marking("cd") + "'\ncat\n");
         loophole_git(r, {"config", "filter.m.clean", "cd tools && sh limpa.sh"});
       }},
      {"a shell's -c text",
       [](const Loopholes& t, const fs::path& r) {
         test::write_file(r / "tools/limpa.sh", "'" + t.marking("sh-c") + "'\ncat\n");
         loophole_git(r, {"config", "filter.m.clean", "sh -c 'sh tools/limpa.sh'"});
       }},
      {"a path by a variable",
       [](const Loopholes& t, const fs::path& r) {
         test::write_file(r / "tools/limpa.sh", "'" + t.marking("var") + "'\ncat\n");
         loophole_git(r, {"config", "filter.m.clean", "sh $PWD/tools/limpa.sh"});
       }},
      {"a folder whose every program runs",
       [](const Loopholes& t, const fs::path& r) {
         test::write_file(r / "tools/limpa", "#!/bin/sh\n'" + t.marking("folder") + "'\ncat\n");
         ::chmod((r / "tools/limpa").c_str(), 0755);
         loophole_git(r, {"config", "filter.m.clean", "run-parts ./tools"});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir base;
    const fs::path r = loophole_repository(base.path());
    c.set(*this, r);
    const auto listed = programas_configurados(r);
    test::answer_programs(r, [shown = listed ? linhas_dos_programas(*listed) : std::vector<std::string>{}](
                                 const std::vector<std::string>& linhas) { return linhas == shown; });
    // Under the barrier the call runs, the filter held and the kernel
    // holding whatever it would start.
    EXPECT_TRUE(git_status_summary(r));
    EXPECT_EQ(ran(), std::vector<std::string>{});
    programs.forget();
    test::answer_programs(r, {});
  }
}

// The user's answer as the question shows it: exactly these lines.
void allow_as_shown(const fs::path& project) {
  const auto listed = programas_configurados(project);
  ASSERT_TRUE(listed) << listed.error().texto;
  test::answer_programs(project, [shown = linhas_dos_programas(*listed)](const std::vector<std::string>& linhas) {
    return linhas == shown;
  });
}

TEST_F(Loopholes, AChangeOfWhatRunsAfterTheAnswerAsksAgain) {
  const struct {
    const char* name;
    // Shapes the repository "r" under the folder given, running "before"
    // once it is allowed.
    std::function<fs::path(const Loopholes&, const fs::path&)> shape;
    // What changes after "Allow"; "after" must not run.
    std::function<void(const Loopholes&, const fs::path&)> change;
  } cases[] = {
      {"a script a filter names by a shell pattern, changed as a pull brings it",
       [](const Loopholes& t, const fs::path& base) {
         const fs::path r = loophole_repository(base);
         test::write_file(r / "limpa.sh", "'" + t.marking("before") + "'\ncat\n");
         loophole_git(r, {"add", "limpa.sh"});
         loophole_git(r, {"commit", "-q", "-m", "limpa"});
         loophole_git(r, {"config", "filter.m.clean", "sh ./limp?.sh"});
         return r;
       },
       [](const Loopholes& t, const fs::path& r) {
         test::write_file(r / "limpa.sh", "'" + t.marking("after") + "'\ncat\n");
         loophole_git(r, {"-c", "filter.m.clean=cat", "commit", "-q", "-am", "outra limpa"});
       }},
      {"a script a filter reaches through a link and .., changed as a pull brings it",
       [](const Loopholes& t, const fs::path& base) {
         const fs::path r = loophole_repository(base);
         fs::create_directories(r / "ferramentas/fundo");
         fs::create_directory_symlink("ferramentas/fundo", r / "atalho");
         test::write_file(r / "limpa.sh", "cat\n");
         test::write_file(r / "ferramentas/limpa.sh", "'" + t.marking("before") + "'\ncat\n");
         loophole_git(r, {"add", "."});
         loophole_git(r, {"commit", "-q", "-m", "limpa"});
         loophole_git(r, {"config", "filter.m.clean", "sh ./atalho/../limpa.sh"});
         return r;
       },
       [](const Loopholes& t, const fs::path& r) {
         test::write_file(r / "ferramentas/limpa.sh", "'" + t.marking("after") + "'\ncat\n");
         loophole_git(r, {"-c", "filter.m.clean=cat", "commit", "-q", "-am", "outra limpa"});
       }},
      {"a script a filter names in quotes, with a space in its name",
       [](const Loopholes& t, const fs::path& base) {
         const fs::path r = loophole_repository(base);
         test::write_file(r / "my script.sh", "'" + t.marking("before") + "'\ncat\n");
         loophole_git(r, {"add", "my script.sh"});
         loophole_git(r, {"commit", "-q", "-m", "limpa"});
         loophole_git(r, {"config", "filter.m.clean", "sh \"./my script.sh\""});
         return r;
       },
       [](const Loopholes& t, const fs::path& r) {
         test::write_file(r / "my script.sh", "'" + t.marking("after") + "'\ncat\n");
         loophole_git(r, {"-c", "filter.m.clean=cat", "commit", "-q", "-am", "outra limpa"});
       }},
      {"a hook that could not run, made executable",
       [](const Loopholes& t, const fs::path& base) {
         const fs::path r = loophole_repository(base);
         loophole_git(r, {"config", "filter.m.clean", t.marking("before", "cat")});
         fs::copy_file(t.marking("after"), r / ".git/hooks/pre-commit");
         ::chmod((r / ".git/hooks/pre-commit").c_str(), 0644);
         return r;
       },
       [](const Loopholes&, const fs::path& r) { ::chmod((r / ".git/hooks/pre-commit").c_str(), 0755); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir base;
    const fs::path r = c.shape(*this, base.path());
    loophole_stale(r / "f.txt", "2001-06-01");
    allow_as_shown(r);
    ASSERT_TRUE(git_status_summary(r));
    EXPECT_EQ(ran(), std::vector<std::string>{"before"});
    c.change(*this, r);
    programs.forget();
    loophole_stale(r / "f.txt", "2002-01-01");
    (void)git_status_summary(r);
    (void)run_git_for_effect(r, {"commit", "-q", "--allow-empty", "-m", "x"});
    EXPECT_EQ(std::ranges::count(ran(), "after"), 0);
    programs.forget();
    test::answer_programs(r, {});
  }
}

}  // namespace
}  // namespace morvik::git
