/*
 * Tests merge settling on a real git repository, by merging task branches into the integration
 * worktree of mission 7. Most tests build a branch, merge it with merge_branch_into, and then look
 * at the returned result, the index and the commit subjects. The tests on open merges leave one
 * stopped on conflicts, change files as a person or agent would, and then call the finishing or
 * continuing function.
 */
#include "desktop/missoes/git/acerto_de_merge.hpp"
#include "desktop/estado/pastas_da_missao.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/git/repositorio.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/test_repo.hpp"

namespace morvik::missoes {
namespace {

using test::commit_in;
using test::git_in;

class MergeSettling : public test::MissionRepo {
 protected:
  // A constructor cannot use the ASSERT macros, which return from the function, so a failed setup
  // is reported with EXPECT and the test body still runs.
  MergeSettling() {
    auto made = ensure_integration_worktree(repo.path(), 7, base, std::nullopt);
    EXPECT_TRUE(made.has_value()) << made.error().texto;
    worktree = estado::integration_worktree_path(repo.path(), 7);
  }

  std::string subject(const std::string& revision = "HEAD") const {
    // git ends its output with a newline, which is dropped so that the text compares equal to a
    // plain subject.
    auto text = git_in(worktree, {"log", "-1", "--format=%s", revision});
    text.pop_back();
    return text;
  }
  std::string head() const {
    auto text = git_in(worktree, {"rev-parse", "HEAD"});
    text.pop_back();
    return text;
  }
  // ls-files reads the index, so a file that is on disk but untracked gives empty output.
  bool tracked(const std::string& path) const { return !git_in(worktree, {"ls-files", "--", path}).empty(); }

  // The integration branch changes a.txt, b.txt and the task's result file
  // one way, the task branch another, so merging the task stops on all three.
  std::string conflicting_task() {
    const auto branch = task_branch(
        7, 1, "a", {{"a.txt", "tarefa\n"}, {"b.txt", "tarefa\n"}, {".morvik/tarefa.json", "{\"status\":\"pronta\"}"}});
    commit_in(
        worktree,
        {{"a.txt", "integracao\n"}, {"b.txt", "integracao\n"}, {".morvik/tarefa.json", "{\"status\":\"falhou\"}"}});
    return branch;
  }

  // Set once the integration worktree has been made; the helpers above run git inside it.
  std::filesystem::path worktree;
};

// The second branch carries two working files, so its merge leaves two commits: the merge at
// HEAD~1 and the clean-up at HEAD.
TEST_F(MergeSettling, MergedBranchesNeverBringTheWorkingFiles) {
  const auto plain = task_branch(7, 1, "a", {{"c.txt", "c\n"}});
  const auto merged = merge_branch_into(worktree, plain, "zd: tarefa 1 — a");
  ASSERT_TRUE(merged.has_value()) << merged.error().texto;
  EXPECT_EQ(*merged, git::MergeResult(git::Merged{head()}));
  EXPECT_EQ(subject(), "zd: tarefa 1 — a");

  const auto with_result =
      task_branch(7, 2, "b", {{"d.txt", "d\n"}, {".morvik/tarefa.json", "{}"}, {".morvik/aceite.saida", "ok\n"}});
  const auto second = merge_branch_into(worktree, with_result, "zd: tarefa 2 — b");
  ASSERT_TRUE(second.has_value()) << second.error().texto;
  // The result must name the clean-up commit, not the merge below it.
  EXPECT_EQ(*second, git::MergeResult(git::Merged{head()}));
  EXPECT_EQ(subject(), "zd: tira arquivos internos do Morvik");
  EXPECT_EQ(subject("HEAD~1"), "zd: tarefa 2 — b");
  EXPECT_FALSE(tracked(".morvik/tarefa.json"));
  EXPECT_FALSE(tracked(".morvik/aceite.saida"));
  // Untracking touches only the index; the file must stay on disk for the program to read.
  EXPECT_TRUE(std::filesystem::exists(worktree / ".morvik/tarefa.json"));
}

// Both sides add the same two files with different content, so git stops, yet no source file is in
// conflict and the merge must end committed.
TEST_F(MergeSettling, ConflictsOnWorkingFilesAloneConcludeTheMerge) {
  const auto branch =
      task_branch(7, 1, "a", {{".morvik/tarefa.json", "{\"a\":1}"}, {".morvik/consolidacao.json", "{\"a\":1}"}});
  commit_in(worktree, {{".morvik/tarefa.json", "{\"b\":2}"}, {".morvik/consolidacao.json", "{\"b\":2}"}});
  const auto merged = merge_branch_into(worktree, branch, "zd: tarefa 1 — a");
  ASSERT_TRUE(merged.has_value()) << merged.error().texto;
  EXPECT_EQ(*merged, git::MergeResult(git::Merged{head()}));
  EXPECT_FALSE(git::merge_in_progress(worktree));
  EXPECT_FALSE(tracked(".morvik/tarefa.json"));
  EXPECT_FALSE(tracked(".morvik/consolidacao.json"));
}

TEST_F(MergeSettling, ASourceConflictStaysOpenNamingOnlyTheSourceFiles) {
  const auto branch = conflicting_task();
  const auto merged = merge_branch_into(worktree, branch, "zd: tarefa 1 — a");
  ASSERT_TRUE(merged.has_value()) << merged.error().texto;
  EXPECT_EQ(*merged, git::MergeResult(git::Conflicts{{"a.txt", "b.txt"}}));
  EXPECT_TRUE(git::merge_in_progress(worktree));
  // The working file leaves the index even though the merge itself stays open.
  EXPECT_FALSE(tracked(".morvik/tarefa.json"));
}

// One row of the table below: the arguments of finish_interrupted_merge, what happens to the files
// before the call, and the expected end.
struct FinishCase {
  const char* name;
  bool abort;
  std::optional<std::vector<std::string>> recorded;
  std::function<void(const std::filesystem::path&)> touch;
  const char* outcome;  // "concluded", "aborted" or "unchanged"
  bool still_open;
};

TEST_F(MergeSettling, AnInterruptedMergeIsAbortedOnlyWhenNothingOfItWasTouched) {
  const auto write = [](const char* path, const char* content) {
    // Captures by value, because the returned function runs after this one has ended; the two
    // pointers refer to string literals, which outlive it.
    return [=](const std::filesystem::path& folder) { morvik::test::write_file(folder / path, content); };
  };
  const auto nothing = [](const std::filesystem::path&) {};
  const auto resolve = [](std::vector<std::string> paths) {
    return [=](const std::filesystem::path& folder) {
      for (const auto& path : paths) {
        morvik::test::write_file(folder / path, "resolvido\n");
        // Staging is what marks a path as resolved for git; writing the file alone leaves it
        // unmerged.
        git_in(folder, {"add", path});
      }
    };
  };
  // The working file is listed on purpose: it is out of the index by the time of the call, and
  // must not count as a touched conflict.
  const std::vector<std::string> recorded = {"a.txt", "b.txt", ".morvik/tarefa.json"};
  // With a.txt rewritten but not staged, it is still unmerged and only the missing marker stops
  // the abort. With a.txt staged, it has left the unmerged list, which stops the abort earlier.
  // With both files staged nothing remains in conflict, so the merge is committed although `abort`
  // is on.
  const FinishCase cases[] = {
      {"flag off leaves it open", false, std::nullopt, nothing, "unchanged", true},
      {"no recorded files: any conflict aborts", true, std::nullopt, nothing, "aborted", false},
      {"recorded and untouched aborts", true, recorded, nothing, "aborted", false},
      {"markers removed, still unmerged", true, recorded, write("a.txt", "meio resolvido\n"), "unchanged", true},
      {"one file staged", true, recorded, resolve({"a.txt"}), "unchanged", true},
      {"every file staged concludes", true, recorded, resolve({"a.txt", "b.txt"}), "concluded", false},
      {"recorded only working files: judged by the conflicts", true, std::vector<std::string>{".morvik/tarefa.json"},
       nothing, "aborted", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rounds share one worktree, so from the first round on this call must succeed on a
    // worktree that already exists.
    auto made = ensure_integration_worktree(repo.path(), 7, base, std::nullopt);
    ASSERT_TRUE(made.has_value()) << made.error().texto;
    ASSERT_TRUE(std::holds_alternative<git::Conflicts>(*merge_branch_into(worktree, conflicting_task(), "m")));
    c.touch(worktree);

    const auto finished = finish_interrupted_merge(worktree, c.abort, c.recorded);
    ASSERT_TRUE(finished.has_value()) << finished.error().texto;
    const std::string outcome = std::holds_alternative<Concluded>(*finished) ? "concluded"
                                : std::holds_alternative<Aborted>(*finished) ? "aborted"
                                                                             : "unchanged";
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(git::merge_in_progress(worktree), c.still_open);
    if (const auto* done = std::get_if<Concluded>(&*finished)) {
      EXPECT_EQ(done->commit, head());
    }
    // The next round creates the same task branch again. The worktree goes first, because git
    // refuses to delete a branch that is checked out in one.
    repo.git({"worktree", "remove", "--force", (worktrees(7) / "1").string()});
    repo.git({"branch", "-D", "zd-7-1-a"});
  }
}

// Markers in committed text are not a merge. The check for an open merge comes first, so even
// `abort` changes nothing.
TEST_F(MergeSettling, NoOpenMergeIsLeftAloneEvenWithMarkers) {
  commit_in(worktree, {{"a.txt", "<<<<<<< HEAD\nx\n=======\ny\n>>>>>>> t\n"}});
  EXPECT_EQ(finish_interrupted_merge(worktree, true, std::nullopt), MergeFinish(Unchanged{}));
  EXPECT_FALSE(git::merge_in_progress(worktree));
}

TEST_F(MergeSettling, ContinuingAConflictNeedsEveryFileResolved) {
  const auto branch = conflicting_task();
  ASSERT_TRUE(std::holds_alternative<git::Conflicts>(*merge_branch_into(worktree, branch, "m")));
  // The task's result file also conflicted, but it left the index when the merge stopped, so the
  // message names only the two source files.
  EXPECT_EQ(continue_conflicted_merge(worktree, branch).error().texto, "ainda há arquivos em conflito: a.txt, b.txt");
  set_global_language(true);
  morvik::test::write_file(worktree / "a.txt", "resolvido\n");
  git_in(worktree, {"add", "a.txt"});
  EXPECT_EQ(continue_conflicted_merge(worktree, branch).error().texto, "there are still conflicting files: b.txt");
  // The language is global state, and later checks expect the Portuguese text again.
  set_global_language(false);

  morvik::test::write_file(worktree / "b.txt", "resolvido\n");
  git_in(worktree, {"add", "b.txt"});
  const auto concluded = continue_conflicted_merge(worktree, branch);
  ASSERT_TRUE(concluded.has_value()) << concluded.error().texto;
  EXPECT_EQ(*concluded, head());
  // The commit keeps the message given when the merge was started.
  EXPECT_EQ(subject(), "m");
  // Asked again once the merge is in: the same commit.
  EXPECT_EQ(continue_conflicted_merge(worktree, branch), head());
}

TEST_F(MergeSettling, ContinuingAMergeThatNeverHappenedSaysToAbort) {
  const auto branch = conflicting_task();
  ASSERT_TRUE(std::holds_alternative<git::Conflicts>(*merge_branch_into(worktree, branch, "m")));
  // After this there are no unmerged paths, no open merge, and the branch is not in HEAD, so the
  // call falls through to its last error.
  git_in(worktree, {"merge", "--abort"});
  EXPECT_EQ(continue_conflicted_merge(worktree, branch).error().texto,
            "o merge não está em curso nem entrou; use Abortar");
}

}  // namespace
}  // namespace morvik::missoes
