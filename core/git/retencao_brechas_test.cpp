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
    programs.forget();
  }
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
// told, so no call runs, allowed or not.
TEST_F(Loopholes, WhatCannotBeToldIsRefusedEvenOnceAllowed) {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir base;
    const fs::path r = loophole_repository(base.path());
    c.set(*this, r);
    const auto listed = programas_configurados(r);
    permitir_programas(r, [shown = listed ? linhas_dos_programas(*listed) : std::vector<std::string>{}](
                              const std::vector<std::string>& linhas) { return linhas == shown; });
    const auto done = git_status_summary(r);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().tipo, Erro::Tipo::recusado) << done.error().texto;
    EXPECT_EQ(ran(), std::vector<std::string>{});
    programs.forget();
    permitir_programas(r, {});
  }
}

// The user's answer as the question shows it: exactly these lines.
void allow_as_shown(const fs::path& project) {
  const auto listed = programas_configurados(project);
  ASSERT_TRUE(listed) << listed.error().texto;
  permitir_programas(project, [shown = linhas_dos_programas(*listed)](const std::vector<std::string>& linhas) {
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
    permitir_programas(r, {});
  }
}

}  // namespace
}  // namespace morvik::git
