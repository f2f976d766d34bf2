// What the user allowed for the project binds the same files in every
// worktree of its repository: a file a setting names is the same file in
// each of them, and what refuses is named as itself.
#include <gtest/gtest.h>

#include <functional>

#include "core/git/programas_configurados.hpp"
#include "core/git/retencao.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

struct TeamRepository {
  TeamRepository() {
    repo.commit({{".gitmessage", "Resumo:\n\nPor quê:\n"}, {"a.txt", "um\n"}});
    // Listed first, and allowed: it is not what refuses.
    repo.git({"config", "diff.tool", "meld"});
    repo.git({"config", "commit.template", ".gitmessage"});
    for (const char* task : {"1", "2"}) {
      repo.git({"worktree", "add", "-q", "-b", std::string("zd-1-") + task, worktree(task).string()});
    }
  }
  ~TeamRepository() { permitir_programas(repo.path(), {}); }

  fs::path worktree(const std::string& task) const { return repo / (".morvik/worktrees/1/" + task); }

  // The user's "Allow", given to what the project lists.
  void allow() const {
    const auto listed = programas_configurados(repo.path());
    ASSERT_TRUE(listed) << listed.error().texto;
    permitir_programas(repo.path(), [shown = linhas_dos_programas(*listed)](const std::vector<std::string>& linhas) {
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
    // The setting the refusal names; none when the call goes through.
    const char* refused_by;
  } cases[] = {
      {"the project", [](const TeamRepository& t) { return t.repo.path(); }, nullptr},
      {"the first task's worktree", [](const TeamRepository& t) { return t.worktree("1"); }, nullptr},
      {"the second task's worktree", [](const TeamRepository& t) { return t.worktree("2"); }, nullptr},
      {"a worktree whose template was edited",
       [](const TeamRepository& t) {
         test::write_file(t.worktree("2") / ".gitmessage", "outro\n");
         return t.worktree("2");
       },
       "commit.template=.gitmessage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TeamRepository t;
    const auto folder = c.folder(t);
    const auto project = programas_configurados(t.repo.path());
    const auto here = programas_configurados(folder);
    ASSERT_TRUE(project && here);
    if (!c.refused_by) {
      EXPECT_EQ(linhas_dos_programas(*here), linhas_dos_programas(*project));
    }
    t.allow();
    const auto held = retencao_de_programas(folder, {"commit", "-q", "--allow-empty", "-m", "x"});
    if (!c.refused_by) {
      EXPECT_TRUE(held) << held.error().texto;
      continue;
    }
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().tipo, Erro::Tipo::recusado);
    EXPECT_NE(held.error().texto.find(std::string(": ") + c.refused_by), std::string::npos) << held.error().texto;
  }
}

}  // namespace
}  // namespace morvik::git
