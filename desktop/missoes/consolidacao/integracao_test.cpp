/*
 * Exercises the integration worktree against real git repositories. The first tests create,
 * replace and remove the worktree and look at which files, branches and refs remain. The
 * inspection tests build a finished two-task integration, disturb it in one way per case and
 * compare the exact text of the problem, in Portuguese, with none meaning accepted. Every round
 * uses mission 7, so each new integration also replaces the one before.
 */
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/estado/pastas_da_missao.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/pasta_guardada.hpp"
#include "core/git/branches.hpp"
#include "desktop/missoes/test_repo.hpp"

namespace morvik::missoes {
namespace {

using test::commit_in;
using test::git_in;

class Integration : public test::MissionRepo {
 public:
  // Only the path is computed here; the folder appears when a test calls
  // ensure_integration_worktree.
  std::filesystem::path worktree = estado::integration_worktree_path(repo.path(), 7);
};

TEST_F(Integration, ANewWorktreeReplacesTheOldOneFromTheBase) {
  // Moves main one commit past base, so the record's base_ref (main's tip) and the worktree's
  // starting commit (base) are different commits and cannot be confused.
  repo.commit({{"a.txt", "main andou\n"}});
  auto first = ensure_integration_worktree(repo.path(), 7, base, std::string("main"));
  ASSERT_TRUE(first.has_value()) << first.error().texto;
  EXPECT_EQ(*first, (estado::Integracao{"zd-7-integracao", worktree.string(), std::nullopt, repo.head()}));
  EXPECT_EQ(morvik::test::read_file(worktree / ".morvik/.gitignore"), "*\n");
  // Leaves both a commit on the integration branch and an uncommitted change, so the replacement
  // has each kind of work to discard.
  commit_in(worktree, {{"c.txt", "só na integração\n"}});
  morvik::test::write_file(worktree / "a.txt", "sujo\n");

  // Without a base branch the new record has no base_ref, though the worktree still starts at
  // base.
  auto second = ensure_integration_worktree(repo.path(), 7, base, std::nullopt);
  ASSERT_TRUE(second.has_value()) << second.error().texto;
  EXPECT_EQ(second->base_ref, std::nullopt);
  EXPECT_EQ(git_in(worktree, {"rev-parse", "HEAD"}), base + "\n");
  EXPECT_EQ(morvik::test::read_file(worktree / "a.txt"), "base\n");
  EXPECT_FALSE(std::filesystem::exists(worktree / "c.txt"));

  // A base branch that is gone stops it, after the old worktree went.
  const auto third = ensure_integration_worktree(repo.path(), 7, base, std::string("sumiu"));
  ASSERT_FALSE(third.has_value());
  // Only the start is compared, since git's own words follow the colon.
  EXPECT_TRUE(third.error().texto.starts_with("git rev-parse --verify refs/heads/sumiu^{commit} falhou:"))
      << third.error().texto;
  EXPECT_FALSE(std::filesystem::exists(worktree));
  EXPECT_FALSE(git::branch_exists(repo.path(), "zd-7-integracao"));
}

TEST_F(Integration, ACommitOnlyTheIntegrationBranchHoldsOutlivesItsRemoval) {
  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 7, base, std::nullopt).has_value());
  commit_in(worktree, {{"a.txt", "conflito resolvido\n"}});
  // Read before the removal, because the worktree it is asked in is gone afterwards.
  const auto resolution = git_in(worktree, {"rev-parse", "HEAD"});
  ASSERT_TRUE(remove_integration_worktree(repo.path(), 7).has_value());
  EXPECT_FALSE(git::branch_exists(repo.path(), "zd-7-integracao"));
  // The kept ref's path holds the mission number and the branch name, and it points at the very
  // commit that was the tip.
  EXPECT_EQ(repo.git({"rev-parse", "refs/morvik/limpeza/7/zd-7-integracao"}), resolution);

  // A branch whose tip another branch holds goes without a copy.
  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 8, base, std::nullopt).has_value());
  ASSERT_TRUE(remove_integration_worktree(repo.path(), 8).has_value());
  // Mission 8 made no commit, so its tip is base, which main still holds, and no ref was written.
  // With -q --verify a missing ref gives just a nonzero exit code.
  EXPECT_NE(repo.try_git({"rev-parse", "-q", "--verify", "refs/morvik/limpeza/8/zd-8-integracao"}).exit_code, 0);
}

TEST_F(Integration, RemovingWhatNeverExistedSucceeds) {
  EXPECT_TRUE(remove_integration_worktree(repo.path(), 9).has_value());
  morvik::test::TempDir plain;
  // Having nothing to remove is a success, but a folder that is no git repository is an error.
  EXPECT_EQ(remove_integration_worktree(plain.path(), 9).error().texto, "a pasta do projeto não é um repositório git");
}

// One disturbance and the answer expected after it. The function receives the base class, so a
// case can reach the repository and the worktree but not the branch list that is inspected.
struct InspectionCase {
  const char* name;
  std::function<void(Integration&)> change;
  std::optional<std::string> problem;
};

class Inspection : public Integration {
 public:
  // Mission 7: two approved branches merged into the integration worktree;
  // the project copies ".env" and "config" into its worktrees.
  void integrate_two_tasks() {
    // base is set again on each round, and both the integration worktree and the inspection start
    // from it.
    base = repo.commit({{"main.txt", "uma volta\n"}});
    branches = {task_branch(7, 1, "a", {{"c.txt", "c\n"}}), task_branch(7, 2, "b", {{"d.txt", "d\n"}})};
    const auto made = ensure_integration_worktree(repo.path(), 7, base, std::string("main"));
    ASSERT_TRUE(made.has_value()) << made.error().texto;
    base_ref = *made->base_ref;
    // The merges are made with plain git, so these cases do not depend on merge_branch_into.
    for (const auto& branch : branches) git_in(worktree, {"merge", "-q", "--no-ff", "--no-edit", branch});
  }

  // Passes the fixture's current members, so a test that changes base afterwards changes what the
  // inspection compares with.
  std::optional<std::string> inspect() const {
    const std::vector<std::string> own = {
        ".morvik/preparo.ok", ".morvik/tarefa.json", ".morvik/aceite.codigo", ".morvik/aceite.saida", ".env", "config"};
    return check_integration_worktree(worktree, base, branches, own, "zd-7-integracao", BaseCheck{"main", base_ref});
  }

  std::vector<std::string> branches;
  std::string base_ref;
};

TEST_F(Inspection, TheFirstProblemFoundIsNamed) {
  // The inner lambda copies path and content, because it runs long after the arguments of write
  // are gone.
  const auto write = [](std::string path, std::string content) {
    return [=](Integration& t) { morvik::test::write_file(t.worktree / path, content); };
  };
  const InspectionCase cases[] = {
      {"a complete integration passes", [](Integration&) {}, std::nullopt},
      {"only own and program files changed",
       [](Integration& t) {
         // Three reasons to pass: ".env" is an own path itself, "config/local.json" lies under
         // one, and consolidacao.json is on no own list but sits in ".morvik/".
         morvik::test::write_file(t.worktree / ".env", "SEGREDO=1\n");
         morvik::test::write_file(t.worktree / "config/local.json", "{}");
         morvik::test::write_file(t.worktree / ".morvik/consolidacao.json", "{}");
       },
       std::nullopt},
      {"detached HEAD",
       [](Integration& t) {
         git_in(t.worktree, {"checkout", "-q", "--detach"});
       },
       "o worktree de integração está em HEAD solto, não em zd-7-integracao"},
      {"another branch",
       [](Integration& t) {
         git_in(t.worktree, {"checkout", "-q", "-b", "outro"});
       },
       "o worktree de integração está em outro, não em zd-7-integracao"},
      {"base moved, taking an approved branch in",
       [](Integration& t) {
         // Main's tip now differs from base_ref and contains an approved branch; both conditions
         // are needed for the refusal.
         t.repo.git({"merge", "-q", "--no-ff", "--no-edit", "zd-7-2-b"});
       },
       "o branch base foi alterado durante a consolidação"},
      {"base moved on its own",
       [](Integration& t) {
         // Main moves here as well, but neither approved branch is in its new tip.
         t.repo.commit({{"e.txt", "e\n"}});
       },
       std::nullopt},
      {"a merge left open",
       [](Integration& t) {
         // Both sides now change a.txt, so the merge below stops on a conflict and leaves
         // MERGE_HEAD behind. Its result is dropped because it is meant to fail.
         commit_in(t.worktree, {{"a.txt", "integracao\n"}});
         commit_in(t.worktree.parent_path() / "1", {{"a.txt", "tarefa\n"}});
         (void)morvik::test::run_process(
             {morvik::test::real_git(), "-C", t.worktree.string(), "merge", "--no-edit", "zd-7-1-a"});
       },
       "há um merge em andamento (MERGE_HEAD) no branch de integração"},
      {"a branch missing",
       [](Integration& t) {
         // Both task branches move on after their merge, so neither tip is in HEAD any longer and
         // both are named, in the order of the approved list.
         commit_in(t.worktree.parent_path() / "1", {{"f.txt", "f\n"}});
         commit_in(t.worktree.parent_path() / "2", {{"g.txt", "g\n"}});
       },
       "falta juntar zd-7-1-a, zd-7-2-b"},
      {"conflict markers committed",
       [](Integration& t) {
         commit_in(t.worktree, {{"a.txt", "<<<<<<< HEAD\nx\n=======\ny\n>>>>>>> b\n"}});
       },
       "marcadores de conflito em a.txt"},
      {"uncommitted changes, a rename by its new path",
       [&](Integration& t) {
         // The rename is listed as renomeado.txt and never as c.txt. ".envio" begins like the own
         // path ".env" but is a different file, so it is reported. The expected list is in byte
         // order, with the dot before the letters.
         git_in(t.worktree, {"mv", "c.txt", "renomeado.txt"});
         write("b.txt", "mudou\n")(t);
         write("novo/x.txt", "x\n")(t);
         write(".envio", "não é .env\n")(t);
       },
       "mudanças não commitadas em .envio, b.txt, novo/x.txt, renomeado.txt"},
      {"a working file committed",
       [](Integration& t) {
         // This same path is among the own paths given by inspect(); they excuse uncommitted
         // changes, not committed files.
         commit_in(t.worktree, {{".morvik/tarefa.json", "{}"}});
       },
       "arquivos do Morvik commitados: .morvik/tarefa.json"},
      {"a file committed under the folder's former name",
       [](Integration& t) {
         // Only the path inside the former folder is refused: ".zandorethx" shares its first
         // letters but is another name, so it may land.
         commit_in(t.worktree, {{".zandoreth/worktrees/9/x", "x"}, {".zandorethx", "fica"}});
       },
       "arquivos do Morvik commitados: .zandoreth/worktrees/9/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    integrate_two_tasks();
    c.change(*this);
    EXPECT_EQ(inspect(), c.problem);
    // The task worktrees go before their branches, which git would not delete while checked out.
    // The integration worktree is left alone, as the next round discards it, and the reset takes
    // main back to base for cases that moved it.
    for (const auto& folder : {worktree.parent_path() / "1", worktree.parent_path() / "2"}) {
      repo.git({"worktree", "remove", "--force", folder.string()});
    }
    for (const auto& branch : branches) repo.git({"branch", "-D", branch});
    repo.git({"reset", "-q", "--hard", base});
  }
}

// A diff git cannot give says nothing of what would land under ".morvik":
// the landing stops on git's own error, not as if the diff were clean.
TEST_F(Inspection, ADiffThatFailsRefusesTheLanding) {
  integrate_two_tasks();
  commit_in(worktree, {{".morvik/tarefa.json", "{}"}});
  // A well-formed hash that names no commit, so the diff fails. With a valid base the file
  // committed above would be refused under another message, which is why the text is checked and
  // not just that there is a problem.
  base = std::string(40, 'f');
  const auto problem = inspect();
  ASSERT_TRUE(problem) << "accepted without a diff";
  EXPECT_TRUE(problem->starts_with("git diff falhou no branch de integração: ")) << *problem;
  EXPECT_NE(problem->find("ffffffffff"), std::string::npos) << *problem;
}

// git refused in the integration worktree says nothing of its state: the
// landing stops on the refusal, not as if HEAD were detached.
TEST_F(Inspection, ARefusedGitIsARefusalNotAState) {
  integrate_two_tasks();
  const auto hook = repo / ".git/hooks/pre-commit";
  morvik::test::write_file(hook, "#!/bin/sh\n");
  // One byte over the reading limit is enough to make the hook unreadable for Morvik. It is made
  // executable because git skips hooks that are not.
  std::filesystem::resize_file(hook, kLimiteDeLeitura + 1);
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  const auto problem = inspect();
  // Removed before the assertions, since a failing ASSERT leaves the test at once and would leave
  // the hook in place.
  std::filesystem::remove(hook);
  ASSERT_TRUE(problem) << "accepted while git was refused";
  EXPECT_NE(problem->find("não foi possível ler os programas que o repositório pede"), std::string::npos) << *problem;
}

}  // namespace
}  // namespace morvik::missoes
