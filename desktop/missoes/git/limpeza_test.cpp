#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/estado/pastas_da_missao.hpp"

#include <gtest/gtest.h>

#include "core/git/branches.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/test_repo.hpp"

namespace morvik::missoes {
namespace {

using test::commit_in;
using test::git_in;

class Cleanup : public test::MissionRepo {
 protected:
  std::vector<std::string> branches(const std::string& pattern = "refs/heads/") const {
    std::vector<std::string> names;
    std::istringstream lines(repo.git({"for-each-ref", "--format=%(refname)", pattern}));
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    return names;
  }
  std::string text(const std::filesystem::path& path) const { return path.string(); }
};

TEST_F(Cleanup, FinishedWorkIsRemovedAndWorkInProgressKept) {
  repo.commit({{".morvik/projeto.json", R"({"copiar": ["./.env"]})"}});
  const auto done = task_branch(3, 1, "feito", {{"c.txt", "c\n"}});
  const auto busy = task_branch(3, 2, "ocupado", {{"d.txt", "d\n"}});
  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 3, base, std::nullopt).has_value());
  git_in(estado::integration_worktree_path(repo.path(), 3), {"merge", "-q", "--no-ff", "--no-edit", done});
  git_in(estado::integration_worktree_path(repo.path(), 3), {"merge", "-q", "--no-ff", "--no-edit", busy});
  repo.git({"merge", "-q", "--no-ff", "--no-edit", "zd-3-integracao"});
  // Task 1 left only its result and a copied file; task 2 is still editing.
  morvik::test::write_file(worktrees(3) / "1/.morvik/tarefa.json", "{}");
  morvik::test::write_file(worktrees(3) / "1/.env", "X=1\n");
  morvik::test::write_file(worktrees(3) / "2/d.txt", "mais\n");
  morvik::test::write_file(worktrees(3) / "sobra/lixo.txt", "x");
  morvik::test::write_file(repo.path() / ".morvik/missoes/3/plano.json", "{}");
  morvik::test::write_file(repo.path() / ".morvik/anexos/3/pedido/a.png", "png");
  morvik::test::write_file(repo.path() / ".morvik/missoes/4/plano.json", "{}");

  const auto report = cleanup_mission(repo.path(), 3, std::string("main"));
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_EQ(report->removidos, (std::vector<std::string>{text(worktrees(3) / "1"), text(worktrees(3) / "integracao"),
                                                         text(worktrees(3) / "sobra")}));
  EXPECT_EQ(report->mantidos, (std::vector<estado::Mantido>{{text(worktrees(3) / "2"), "mudanças não commitadas"}}));
  EXPECT_EQ(report->branches_apagados, (std::vector<std::string>{done, "zd-3-integracao"}));
  EXPECT_EQ(branches(), (std::vector<std::string>{"refs/heads/main", "refs/heads/" + busy}));
  // Every deleted tip was already on main: nothing needed keeping.
  EXPECT_TRUE(branches("refs/morvik/").empty());
  EXPECT_EQ(morvik::test::read_file(worktrees(3) / "2/d.txt"), "mais\n");
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".morvik/missoes/3"));
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".morvik/anexos/3"));
  EXPECT_TRUE(std::filesystem::exists(repo.path() / ".morvik/missoes/4/plano.json"));
  EXPECT_TRUE(std::filesystem::exists(worktrees(3)));
}

TEST_F(Cleanup, NewFilesCountAsWorkWhereTheRepositoryHidesThem) {
  task_branch(3, 1, "a", {{"c.txt", "c\n"}});
  repo.git({"config", "status.showUntrackedFiles", "no"});
  morvik::test::write_file(worktrees(3) / "1/novo/arquivo.txt", "trabalho do agente\n");

  const auto report = cleanup_mission(repo.path(), 3, std::string("main"));
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_EQ(report->mantidos.size(), 1u);
  EXPECT_TRUE(report->branches_apagados.empty());
  EXPECT_EQ(morvik::test::read_file(worktrees(3) / "1/novo/arquivo.txt"), "trabalho do agente\n");
  EXPECT_TRUE(git::branch_exists(repo.path(), "zd-3-1-a"));
}

TEST_F(Cleanup, ACancelledMissionLosesNoCommitAndKeepsItsBase) {
  // The mission started from a branch of its own name.
  repo.git({"checkout", "-q", "-b", "zd-3-base"});
  const auto base_tip = repo.commit({{"e.txt", "e\n"}});
  const auto first = task_branch(3, 1, "a", {{"c.txt", "c\n"}}, "zd-3-base");
  const auto second = task_branch(3, 2, "b", {{"d.txt", "d\n"}}, first);
  const auto first_tip = repo.git({"rev-parse", first});
  const auto second_tip = repo.git({"rev-parse", second});
  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 3, base_tip, std::nullopt).has_value());

  const auto report = cleanup_mission(repo.path(), 3, std::string("zd-3-base"));
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_EQ(report->branches_apagados, (std::vector<std::string>{first, second, "zd-3-integracao"}));
  EXPECT_EQ(branches(), (std::vector<std::string>{"refs/heads/main", "refs/heads/zd-3-base"}));
  // Task 1's tip was inside task 2's branch when it went; task 2's tip was in
  // no other branch, so it is kept, and task 1's commits with it.
  EXPECT_EQ(branches("refs/morvik/"), (std::vector<std::string>{"refs/morvik/limpeza/3/" + second}));
  EXPECT_EQ(repo.git({"rev-parse", "refs/morvik/limpeza/3/" + second}), second_tip);
  EXPECT_EQ(repo.try_git({"merge-base", "--is-ancestor", first_tip.substr(0, 40), second_tip.substr(0, 40)}).exit_code,
            0);
}

TEST_F(Cleanup, AMissionWithNothingLeftGivesAnEmptyReport) {
  const auto report = cleanup_mission(repo.path(), 5, std::nullopt);
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_EQ(*report, estado::Limpeza{});
  morvik::test::TempDir plain;
  EXPECT_EQ(cleanup_mission(plain.path(), 5, std::nullopt).error().texto,
            "a pasta do projeto não é um repositório git");
}

TEST_F(Cleanup, AMissionFolderReachedThroughALinkIsLeftAloneAndTheLinkNamed) {
  morvik::test::TempDir home;
  for (const char* folder : {"anexos/5", "missoes/5"}) {
    morvik::test::write_file(home / folder / "importante.txt", "meu");
  }
  std::filesystem::create_directories(repo.path() / ".morvik");
  std::filesystem::create_symlink(home / "anexos", repo.path() / ".morvik/anexos");
  std::filesystem::create_symlink(home / "missoes", repo.path() / ".morvik/missoes");
  repo.commit({{"README.md", "com links\n"}});
  const auto report = cleanup_mission(repo.path(), 5, std::nullopt);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().texto,
            "o repositório põe em .morvik o que o Morvik cria ali (.morvik/anexos, .morvik/missoes); missões ficam "
            "recusadas neste projeto até que isso saia do repositório");
  for (const char* folder : {"anexos/5", "missoes/5"}) {
    EXPECT_EQ(morvik::test::read_file(home / folder / "importante.txt"), "meu") << folder;
  }
}

}  // namespace
}  // namespace morvik::missoes
