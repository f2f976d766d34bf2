/*
 * Runs the merge functions on real repositories and reads the outcome back through git: HEAD,
 * parents, index and status. The fixture commits three files, and each test that needs a branch
 * makes it from there and returns to main before merging. Failures are provoked with hooks, a held
 * lock, a missing branch or staged work, and the checks then look at what stayed behind as well as
 * at the error. Error texts are compared in a set language, so the language has to be chosen
 * before the call that fails.
 */
#include "core/git/merge.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/test_programas.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

class Merges : public ::testing::Test {
 protected:
  Merges() {
    // The language is shared by the whole process and one test switches it to English; setting it
    // here starts each test in Portuguese, whatever ran before.
    set_global_language(false);
    repo.commit({{"a.txt", "base\n"}, {"b.txt", "base\n"}, {"c.txt", "base\n"}});
  }

  // "tarefa" changes a and b one way, main the other way.
  void make_conflicting_branch() {
    // The branch leaves from the base commit before main changes, so both sides rewrite the same
    // line and neither contains the other. c.txt stays equal on both, and the merge itself is left
    // to the test.
    repo.git({"checkout", "-q", "-b", "tarefa"});
    repo.commit({{"a.txt", "tarefa\n"}, {"b.txt", "tarefa\n"}});
    repo.git({"checkout", "-q", "main"});
    repo.commit({{"a.txt", "main\n"}, {"b.txt", "main\n"}});
  }

  // Built before repo and destroyed after it, so it is in place for the first commit the
  // constructor makes.
  test::GitEnvironment git_env;
  test::GitRepo repo;
};

// main does not move after the branch leaves it, so a plain merge would fast-forward. The length
// checked last counts two parents of 40 digits, each followed by a blank, and the subject with its
// newline: 2 * 41 + 15 = 97. A commit with one parent would come out 41 short.
TEST_F(Merges, CleanMergeMakesAMergeCommit) {
  repo.git({"checkout", "-q", "-b", "tarefa"});
  repo.commit({{"novo.txt", "n\n"}});
  repo.git({"checkout", "-q", "main"});
  const auto merged = merge_no_ff(repo.path(), "tarefa", "integra tarefa");
  ASSERT_TRUE(merged.has_value()) << merged.error().texto;
  ASSERT_TRUE(std::holds_alternative<Merged>(*merged));
  EXPECT_EQ(std::get<Merged>(*merged).commit, repo.head());
  // Even where a fast-forward would do, the result is a merge commit.
  EXPECT_EQ(repo.git({"log", "-1", "--format=%P %s"}).size(), 2 * 41 + std::string("integra tarefa\n").size());
}

TEST_F(Merges, ConflictsStayOpenUntilCommitted) {
  make_conflicting_branch();
  const auto merged = merge_no_ff(repo.path(), "tarefa", "integra tarefa");
  ASSERT_TRUE(merged.has_value()) << merged.error().texto;
  EXPECT_EQ(*merged, MergeResult(Conflicts{{"a.txt", "b.txt"}}));
  EXPECT_TRUE(merge_in_progress(repo.path()));

  // The conflicted index cannot be written as a tree, so it does not pass for a leftover to back
  // out: the open merge is kept and the new one refused.
  const auto second = merge_no_ff(repo.path(), "tarefa", "de novo");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().texto, "já há um merge em curso em " + repo.path().string());
  set_global_language(true);
  EXPECT_EQ(merge_no_ff(repo.path(), "tarefa", "de novo").error().texto,
            "a merge is already in progress in " + repo.path().string());
  EXPECT_EQ(commit_merge(repo.path()).error().texto, "there are still conflicted files: a.txt, b.txt");
  set_global_language(false);

  EXPECT_EQ(commit_merge(repo.path()).error().texto, "ainda há arquivos em conflito: a.txt, b.txt");
  EXPECT_EQ(files_with_conflict_markers(repo.path(), {"a.txt", "b.txt", "c.txt"}),
            (std::vector<std::string>{"a.txt", "b.txt"}));

  repo.write("a.txt", "resolvido\n");
  repo.write("b.txt", "resolvido\n");
  // Staging is what clears the unmerged entries; rewriting the files alone would leave
  // commit_merge refusing.
  repo.git({"add", "a.txt", "b.txt"});
  const auto committed = commit_merge(repo.path());
  ASSERT_TRUE(committed.has_value()) << committed.error().texto;
  EXPECT_EQ(*committed, repo.head());
  EXPECT_FALSE(merge_in_progress(repo.path()));
  // No path is unmerged any more, so this call gets past the first check and stops at the missing
  // merge.
  EXPECT_EQ(commit_merge(repo.path()).error().texto, "não há merge em curso");
}

// Git refuses an unknown branch before staging anything. The index still equals HEAD's tree, so
// the back-out finds no sign of a merge and resets nothing.
TEST_F(Merges, AMergeThatCannotStartOpensNothing) {
  test::FakeGitLog log;
  const auto merged = merge_no_ff(repo.path(), "nada", "m");
  ASSERT_FALSE(merged.has_value());
  EXPECT_TRUE(
      merged.error().texto.starts_with("git merge --no-ff nada falhou: merge: nada - not something we can merge"))
      << merged.error().texto;
  for (const auto& call : log.calls()) {
    EXPECT_EQ(std::find(call.args.begin(), call.args.end(), "--abort"), call.args.end());
  }
}

// A merge that stops with MERGE_HEAD but no unmerged path is backed out.
TEST_F(Merges, AFailureWithoutConflictsAbortsTheMerge) {
  repo.git({"checkout", "-q", "-b", "tarefa"});
  repo.commit({{"novo.txt", "n\n"}});
  repo.git({"checkout", "-q", "main"});
  test::allow_repository_programs(repo.path());
  // Git runs this hook once the merge is staged and before it is committed, so a failing one stops
  // the merge with no path in conflict.
  repo.write(".git/hooks/pre-merge-commit", "#!/bin/sh\necho recusado >&2\nexit 1\n");
  std::filesystem::permissions(repo / ".git/hooks/pre-merge-commit", std::filesystem::perms::owner_all);
  const auto before = repo.head();
  const auto merged = merge_no_ff(repo.path(), "tarefa", "m");
  ASSERT_FALSE(merged.has_value());
  EXPECT_EQ(merged.error().texto,
            "git merge --no-ff tarefa falhou: recusado\nNot committing merge; use 'git commit' to complete "
            "the merge.");
  EXPECT_FALSE(merge_in_progress(repo.path()));
  EXPECT_EQ(repo.head(), before);
}

// A real git stopped between staging the merge and committing it: killed, or
// its back-out kept from the index by a lock someone holds. Nothing stays
// staged that the next try would trip over, and that try merges.
TEST_F(Merges, AMergeStoppedBeforeItsCommitIsBackedOutAndWorksOnTheNextTry) {
  struct Case {
    const char* name;
    const char* hook;
    const char* named;  // in the first try's error
  };
  // In a hook $PPID is the git that started it, so the first case ends git with no chance to clean
  // up. The second leaves a lock that also makes the "reset --merge" of the back-out fail, which
  // is how the lock's name gets into the error.
  const Case cases[] = {
      {"git killed", "kill -9 $PPID", "git merge --no-ff tarefa falhou"},
      {"lock held", "touch \"$(git rev-parse --git-path index.lock)\"\nexit 1", "index.lock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a repository of its own, so one's hook and leftovers cannot reach the next.
    test::GitRepo work;
    work.commit({{"a.txt", "base\n"}});
    work.git({"checkout", "-q", "-b", "tarefa"});
    work.commit({{"a.txt", "tarefa\n"}, {"novo.txt", "n\n"}});
    work.git({"checkout", "-q", "main"});
    // An untracked file has to come through both the back-out and the merge; the status at the end
    // expects it and nothing else.
    work.write("local.txt", "nunca adicionado\n");
    const auto before = work.head();
    test::allow_repository_programs(work.path());
    test::hook_next_merge_commit(work.path(), c.hook);

    const auto stopped = merge_no_ff(work.path(), "tarefa", "m");
    ASSERT_FALSE(stopped.has_value());
    EXPECT_NE(stopped.error().texto.find(c.named), std::string::npos) << stopped.error().texto;
    EXPECT_EQ(work.head(), before);
    // Plays the holder letting the lock go. Where there is no such file, remove returns false and
    // does not throw.
    std::filesystem::remove(work.path() / ".git/index.lock");

    const auto merged = merge_no_ff(work.path(), "tarefa", "m");
    ASSERT_TRUE(merged.has_value()) << merged.error().texto;
    // HEAD^2 exists only on a merge commit, and here it must be the branch's tip.
    EXPECT_EQ(work.git({"rev-parse", "HEAD^2"}), work.git({"rev-parse", "tarefa"}));
    EXPECT_EQ(work.git({"status", "--porcelain"}), "?? local.txt\n");
  }
}

// Staged work that is not that merge's result is somebody's: it is kept and
// the merge is refused as git refuses it.
TEST_F(Merges, StagedWorkOfYourOwnIsNeverBackedOut) {
  repo.git({"checkout", "-q", "-b", "tarefa"});
  repo.commit({{"a.txt", "tarefa\n"}});
  repo.git({"checkout", "-q", "main"});
  // The merge's result would hold "tarefa" in a.txt while the index holds "meu", so the trees
  // differ and the staged file is not taken for a leftover.
  repo.write("a.txt", "meu\n");
  repo.git({"add", "a.txt"});
  const auto merged = merge_no_ff(repo.path(), "tarefa", "m");
  ASSERT_FALSE(merged.has_value());
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
  // ":a.txt" reads the staged copy, not the file in the folder.
  EXPECT_EQ(repo.git({"show", ":a.txt"}), "meu\n");
}

TEST_F(Merges, ConflictMarkerLines) {
  const struct {
    const char* name;
    const char* content;
    bool marked;
  } cases[] = {
      {"opening marker", "x\n<<<<<<< HEAD\ny\n", true},
      {"closing marker at line end", "x\n>>>>>>>\n", true},
      {"closing marker with branch", ">>>>>>> tarefa\n", true},
      {"seven then a letter", "<<<<<<<x\n", false},
      {"separator only", "=======\n", false},
      {"indented", " <<<<<<< HEAD\n", false},
      {"six", "<<<<<< HEAD\n", false},
  };
  std::vector<std::string> paths, expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = "f" + std::to_string(i) + ".txt";
    repo.write(path, cases[i].content);
    paths.push_back(path);
    if (cases[i].marked) expected.push_back(path);
  }
  // The marker line takes 13 bytes and the two NULs bring it to 15; the 16th is the literal's own
  // terminator. The length is given because a string built without it would end at the first NUL,
  // and the file would no longer be binary.
  repo.write("bin.dat", std::string("<<<<<<< HEAD\n\0\0", 16));
  paths.push_back("bin.dat");
  // git grep looks only at tracked files, so without this none of the new ones would be found.
  repo.git({"add", "-A"});
  EXPECT_EQ(files_with_conflict_markers(repo.path(), paths), expected);
  EXPECT_EQ(files_with_conflict_markers(repo.path(), {"c.txt"}), std::vector<std::string>());
}

TEST_F(Merges, UntrackAndCommit) {
  const auto before = repo.head();
  const auto none = untrack_and_commit(repo.path(), {"nada.txt", "outro.txt"}, "m");
  ASSERT_TRUE(none.has_value()) << none.error().texto;
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(repo.head(), before);

  // The untracked name in the middle must neither fail the call nor keep c.txt from being removed.
  const auto commit = untrack_and_commit(repo.path(), {"a.txt", "nada.txt", "c.txt"}, "tira arquivos");
  ASSERT_TRUE(commit.has_value()) << commit.error().texto;
  ASSERT_TRUE(commit->has_value());
  EXPECT_EQ(**commit, repo.head());
  EXPECT_EQ(repo.git({"ls-files"}), "b.txt\n");
  EXPECT_TRUE(std::filesystem::exists(repo / "a.txt"));
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "tira arquivos\n");
}

TEST_F(Merges, UntrackConflictedKeepsTheOthers) {
  make_conflicting_branch();
  ASSERT_TRUE(merge_no_ff(repo.path(), "tarefa", "m").has_value());
  // b.txt is in conflict and given, so it goes; c.txt is given but not in conflict, so it is
  // passed over; a.txt is in conflict but not given, so it comes back.
  EXPECT_EQ(untrack_conflicted(repo.path(), {"b.txt", "c.txt"}), (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(unmerged_paths(repo.path()), (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(repo.git({"ls-files", "b.txt"}), "");
}

}  // namespace
}  // namespace morvik::git
