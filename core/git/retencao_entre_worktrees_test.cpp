// What the user allowed for the project binds the same files in every
// worktree of its repository: a file a setting names is the same file in
// each of them, and one whose file differs is not covered.
#include <gtest/gtest.h>

#include <functional>

#include "core/git/programas_configurados.hpp"
#include "core/git/retencao.hpp"
#include "core/git/test_programas.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

struct TeamRepository {
  TeamRepository() {
    repo.commit({{"limpa.sh", "cat\n"}, {"a.txt", "um\n"}});
    repo.git({"config", "filter.x.clean", "sh ./limpa.sh"});
    for (const char* task : {"1", "2"}) {
      repo.git({"worktree", "add", "-q", "-b", std::string("zd-1-") + task, worktree(task).string()});
    }
  }
  ~TeamRepository() { test::answer_programs(repo.path(), {}); }

  fs::path worktree(const std::string& task) const { return repo / (".morvik/worktrees/1/" + task); }

  // The user's "Allow", given to what the project lists.
  void allow() const {
    const auto listed = programas_configurados(repo.path());
    ASSERT_TRUE(listed) << listed.error().texto;
    test::answer_programs(repo.path(), [shown = linhas_dos_programas(*listed)](const std::vector<std::string>& linhas) {
      return linhas == shown;
    });
  }

  test::GitEnvironment git_env;
  test::GitRepo repo;
};

TEST(AnswerAcrossWorktrees, TheProjectsAnswerBindsTheSameFileInEveryWorktree) {
  const struct {
    const char* name;
    std::function<fs::path(const TeamRepository&)> folder;
    // Whether the answer covers what the folder lists: else the call runs
    // under the barrier, with nothing refused.
    bool covered;
  } cases[] = {
      {"the project", [](const TeamRepository& t) { return t.repo.path(); }, true},
      {"the first task's worktree", [](const TeamRepository& t) { return t.worktree("1"); }, true},
      {"the second task's worktree", [](const TeamRepository& t) { return t.worktree("2"); }, true},
      {"a worktree whose cleaning script was edited",
       [](const TeamRepository& t) {
         test::write_file(t.worktree("2") / "limpa.sh", "tr a b\n");
         return t.worktree("2");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TeamRepository t;
    const auto folder = c.folder(t);
    const auto project = programas_configurados(t.repo.path());
    const auto here = programas_configurados(folder);
    ASSERT_TRUE(project && here);
    EXPECT_EQ(linhas_dos_programas(*here) == linhas_dos_programas(*project), c.covered);
    t.allow();
    const auto held = retencao_de_programas(folder, {"commit", "-q", "--allow-empty", "-m", "x"});
    ASSERT_TRUE(held) << held.error().texto;
    EXPECT_EQ(held->sem_permissao == nullptr, c.covered);
  }
}

}  // namespace
}  // namespace morvik::git
