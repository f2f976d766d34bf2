// Faults planted around the mission's git steps, on real repositories: no
// byte of the user's files and no reachable commit may be lost, every failure
// says what went wrong, and the step succeeds once the fault is gone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <sstream>

#include "core/git/branches.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/test_programas.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/git/levar.hpp"
#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/missoes/test_repo.hpp"

namespace morvik::missoes {
namespace {

using test::commit_in;
using test::file_hashes;
using test::git_in;

// The tests share one pattern: take a snapshot with reachable_commits() or file_hashes() before
// the fault, run the step, then compare. The methods just bind the shared helpers to this
// fixture's repository, so a snapshot has to be taken before the first call under test or the
// comparison proves nothing.
class Faults : public test::MissionRepo {
 public:
  std::set<std::string> reachable_commits() const { return test::reachable_commits(repo.path()); }
  void expect_no_commit_lost(const std::set<std::string>& before) const {
    test::expect_no_commit_lost(repo.path(), before);
  }
  void expect_same_files(const std::map<std::string, std::string>& before, const std::filesystem::path& root) const {
    test::expect_same_files(before, root);
  }

  // Relative paths under .morvik/ handed to check_integration_worktree in the byte-for-byte test
  // below.
  const std::vector<std::string> own = {".morvik/preparo.ok", ".morvik/tarefa.json", ".morvik/aceite.codigo",
                                        ".morvik/aceite.saida"};
};

// With status.showUntrackedFiles set to "no", a plain git status does not mention new files, so a
// cleanup that relied on it would take this worktree for finished and delete the work in it.
TEST_F(Faults, CleanupKeepsNewFilesTheRepositoryHidesAndTheirBranch) {
  const auto branch = task_branch(4, 1, "a", {{"c.txt", "c\n"}});
  repo.git({"config", "status.showUntrackedFiles", "no"});
  const auto task = worktrees(4) / "1";
  // The length is explicit because the content begins with a NUL, which would end a plain C string
  // at once. Three control bytes, a space, eight letters and the literal's own closing NUL make
  // 13.
  morvik::test::write_file(task / "novo/dados.bin", std::string("\0\1\2 trabalho", 13));
  const auto files = file_hashes(task);
  const auto commits = reachable_commits();

  // Keeping a worktree is not an error: the call succeeds and names the folder, the reason and the
  // files in `mantidos`.
  const auto kept = cleanup_mission(repo.path(), 4, std::string("main"), {branch});
  ASSERT_TRUE(kept.has_value()) << kept.error().texto;
  EXPECT_EQ(
      kept->mantidos,
      (std::vector<estado::Mantido>{{task.string(), "mudanças não commitadas: novo/dados.bin", {"novo/dados.bin"}}}));
  EXPECT_TRUE(git::branch_exists(repo.path(), branch));
  expect_same_files(files, task);
  expect_no_commit_lost(commits);

  // Once the work is committed, the worktree goes and its unmerged tip stays.
  const auto tip = commit_in(task, {{"novo/dados.bin", std::string("\0\1\2 trabalho", 13)}});
  // The same call now finds nothing uncommitted. The branch is not merged into main, so deleting
  // it would leave its last commit without a name; the tip must be found under kept_tip_ref
  // instead.
  const auto cleaned = cleanup_mission(repo.path(), 4, std::string("main"), {branch});
  ASSERT_TRUE(cleaned.has_value()) << cleaned.error().texto;
  EXPECT_EQ(cleaned->branches_apagados, std::vector<std::string>{branch});
  EXPECT_FALSE(std::filesystem::exists(task));
  EXPECT_EQ(repo.git({"rev-parse", kept_tip_ref(4, branch)}), tip + "\n");
  // `commits` was taken before the new commit existed, so it covers the older history; the new tip
  // is covered by the rev-parse comparison just above.
  expect_no_commit_lost(commits);
}

// The mission starts from a branch that itself begins with "zd-". Cleanup gets it as the target
// and must spare it, although its name looks like those of the branches to delete.
TEST_F(Faults, CleanupOfACancelledMissionKeepsEveryCommitAndTheBase) {
  repo.git({"checkout", "-q", "-b", "zd-4-base"});
  const auto base_tip = repo.commit({{"e.txt", "e\n"}});
  task_branch(4, 1, "a", {{"c.txt", "c\n"}}, "zd-4-base");
  task_branch(4, 2, "b", {{"d.txt", "d\n"}}, "zd-4-base");
  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 4, base_tip, std::string("zd-4-base")).has_value());
  // Task 1 is merged into the integration branch and task 2 is merged nowhere, so the cleanup
  // meets both a merged and an unmerged tip.
  git_in(estado::integration_worktree_path(repo.path(), 4), {"merge", "-q", "--no-ff", "--no-edit", "zd-4-1-a"});
  const auto files = file_hashes(repo.path());
  const auto commits = reachable_commits();

  const auto report =
      cleanup_mission(repo.path(), 4, std::string("zd-4-base"), {"zd-4-1-a", "zd-4-2-b", "zd-4-integracao"});
  ASSERT_TRUE(report.has_value()) << report.error().texto;
  EXPECT_EQ(report->branches_apagados, (std::vector<std::string>{"zd-4-1-a", "zd-4-2-b", "zd-4-integracao"}));
  EXPECT_TRUE(git::branch_exists(repo.path(), "zd-4-base"));
  expect_no_commit_lost(commits);
  // The first snapshot covers the whole project folder, including what lay under .morvik/, which
  // cleanup is allowed to remove. The remaining paths are the user's and must be unchanged.
  std::map<std::string, std::string> outside_worktrees;
  for (const auto& [path, hash] : files) {
    if (!path.starts_with(".morvik/")) outside_worktrees[path] = hash;
  }
  expect_same_files(outside_worktrees, repo.path());
}

// The real git dies between staging the merge and committing it.
TEST_F(Faults, AMergeWhoseGitDiesLeavesNothingOpenAndWorksAgain) {
  const auto branch = task_branch(4, 1, "a", {{"c.txt", "c\n"}});
  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 4, base, std::nullopt).has_value());
  const auto worktree = estado::integration_worktree_path(repo.path(), 4);
  const auto commits = reachable_commits();
  // The commit the worktree must still be on after the failed merge, to tell a merge that was
  // backed out from one that was recorded.
  const auto head = git_in(worktree, {"rev-parse", "HEAD"});
  morvik::test::allow_repository_programs(repo.path());
  // The hook's parent is the git process that runs the merge. SIGKILL gives git no chance to tidy
  // up, so whatever it had staged stays behind and merge_branch_into has to back it out by itself.
  morvik::test::hook_next_merge_commit(worktree, "kill -9 $PPID");

  const auto killed = merge_branch_into(worktree, branch, "zd: tarefa 1 — a");
  ASSERT_FALSE(killed.has_value());
  EXPECT_TRUE(killed.error().texto.starts_with("git merge --no-ff " + branch + " falhou")) << killed.error().texto;
  EXPECT_FALSE(git::merge_in_progress(worktree));
  EXPECT_EQ(git_in(worktree, {"rev-parse", "HEAD"}), head);
  EXPECT_EQ(git_in(worktree, {"status", "--porcelain"}), "");
  expect_no_commit_lost(commits);

  // The same call with no repair in between: the first failure must have left a worktree that can
  // take the merge, and the hook must not strike twice.
  const auto merged = merge_branch_into(worktree, branch, "zd: tarefa 1 — a");
  ASSERT_TRUE(merged.has_value()) << merged.error().texto;
  EXPECT_TRUE(std::holds_alternative<git::Merged>(*merged));
}

// Someone takes the index lock while the merge runs, so backing it out fails.
TEST_F(Faults, AnIndexLockThatStopsTheBackOutIsNamedAndTheMergeWorksOnceItIsGone) {
  // The task branch also tracks a file under .morvik/, so that the end of the test can show that
  // merging leaves no such path tracked in the integration worktree.
  const auto branch = task_branch(4, 1, "a", {{"c.txt", "c\n"}, {".morvik/tarefa.json", "{}"}});
  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 4, base, std::nullopt).has_value());
  const auto worktree = estado::integration_worktree_path(repo.path(), 4);
  morvik::test::allow_repository_programs(repo.path());
  // In a linked worktree .git is a file and the index lies in the main repository's own data, so
  // git is asked where the lock goes. The answer ends in a newline, and may be absolute or
  // relative to the worktree.
  auto lock = git_in(worktree, {"rev-parse", "--git-path", "index.lock"});
  lock.pop_back();
  const auto lock_path = std::filesystem::path(lock).is_absolute() ? std::filesystem::path(lock) : worktree / lock;
  // The hook first creates the lock and then refuses the commit. Git is left with a staged merge,
  // and the lock stops the back-out, which has to write the index.
  morvik::test::hook_next_merge_commit(worktree, "touch '" + lock_path.string() + "'\nexit 1");

  const auto refused = merge_branch_into(worktree, branch, "zd: tarefa 1 — a");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(std::filesystem::exists(lock_path));
  // git's own words, the lock named, reach the caller.
  EXPECT_TRUE(refused.error().texto.starts_with("git merge --no-ff " + branch + " falhou: ")) << refused.error().texto;
  EXPECT_NE(refused.error().texto.find("index.lock"), std::string::npos) << refused.error().texto;

  // Removing the lock is the only repair. The second call has to deal with the merge left open by
  // the first before it can merge again.
  std::filesystem::remove(lock_path);
  const auto merged = merge_branch_into(worktree, branch, "zd: tarefa 1 — a");
  ASSERT_TRUE(merged.has_value()) << merged.error().texto;
  EXPECT_TRUE(git_in(worktree, {"ls-files", ".morvik"}).empty());
  EXPECT_FALSE(git::merge_in_progress(worktree));
}

TEST_F(Faults, MergedFilesKeepEveryByte) {
  std::string binary(5 * 1024 * 1024, '\0');
  // A repeatable pattern that starts with a NUL, enough for git to treat the file as binary. For i
  // = 1, 2654435761 >> 13 is 324027, whose low eight bits give byte 187.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 2654435761u) >> 13);
  // Each entry is a way to lose bytes: a large binary, CRLF line ends, a last line without a
  // newline, a file name that is not valid UTF-8 and a script that will need its executable bit.
  const auto branch = task_branch(4, 1, "a",
                                  {{"grande.bin", binary},
                                   {"crlf.txt", "um\r\ndois\r\n"},
                                   {"sem-fim.txt", "sem quebra no fim"},
                                   {std::string("nome-\xff\xfe.txt"), "bytes fora do UTF-8\n"},
                                   {"roda.sh", "#!/bin/sh\necho oi\n"}});
  const auto task = worktrees(4) / "1";
  ::chmod((task / "roda.sh").c_str(), 0755);
  // The link is relative, so it resolves to the crlf.txt beside it in whichever folder the branch
  // is checked out.
  std::filesystem::create_symlink("crlf.txt", task / "atalho");
  git_in(task, {"add", "roda.sh", "atalho"});
  git_in(task, {"commit", "-q", "-m", "exec bit and link"});
  const auto files = file_hashes(task);

  ASSERT_TRUE(ensure_integration_worktree(repo.path(), 4, base, std::nullopt).has_value());
  const auto worktree = estado::integration_worktree_path(repo.path(), 4);
  const auto merged = merge_branch_into(worktree, branch, "zd: tarefa 1 — a");
  ASSERT_TRUE(merged.has_value()) << merged.error().texto;
  // Paths beginning with .morvik are left out of the comparison, as they are not part of the
  // task's result that has to arrive.
  std::map<std::string, std::string> task_files;
  for (const auto& [path, hash] : files) {
    if (!path.starts_with(".morvik")) task_files[path] = hash;
  }
  expect_same_files(task_files, worktree);
  EXPECT_EQ(check_integration_worktree(worktree, base, {branch}, own, "zd-4-integracao", std::nullopt), std::nullopt);

  // Landed in the project folder, where the target is checked out, and in a
  // temporary worktree for a target checked out nowhere.
  repo.git({"branch", "entrega"});
  const auto landed = land_in_temporary_worktree(repo.path(), 4, "main", "Bytes");
  ASSERT_TRUE(landed.has_value()) << landed.error().texto;
  ASSERT_TRUE(std::holds_alternative<git::Merged>(*landed));
  expect_same_files(task_files, repo.path());
  // `entrega` was created before main moved, so it still points at the old tip and needs a merge
  // of its own.
  ASSERT_TRUE(land_in_temporary_worktree(repo.path(), 4, "entrega", "Bytes").has_value());
  const morvik::test::TempDir out;
  const auto checkout = out.path() / "entrega";
  // Git refuses to check out a branch in two worktrees, so this command also shows that the
  // landing's temporary worktree is gone.
  repo.git({"worktree", "add", "-q", checkout.string(), "entrega"});
  expect_same_files(task_files, checkout);
}

}  // namespace
}  // namespace morvik::missoes
