// A repository's content and its copied .git/config are outside input: the
// git calls Morvik makes on its own run none of the programs they name and
// read no name git would take for an option.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <variant>

#include "core/base/idioma.hpp"
#include "core/git/branches.hpp"
#include "core/git/diff.hpp"
#include "core/git/merge.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/resumo.hpp"
#include "core/git/runner.hpp"
#include "core/git/test_programas.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

using test::MarkingPrograms;

// Sets up a repository with one commit on main, a task branch one commit ahead and an uncommitted
// edit, then plants three programs in its config. Members are built in declared order, so
// `git_env` is in place before `repo` exists.
class RepositoryPrograms : public ::testing::Test {
 protected:
  RepositoryPrograms() {
    set_global_language(false);
    // The attribute ties a.txt to the "marca" driver, without which the textconv configured below
    // would have no file to run on.
    base = repo.commit({{"a.txt", "um\n"}, {".gitattributes", "*.txt diff=marca\n"}});
    repo.git({"checkout", "-q", "-b", "zd-1-t1"});
    head = repo.commit({{"a.txt", "um\ndois\n"}}, "tarefa");
    repo.git({"checkout", "-q", "main"});
    // The edit to a tracked file gives `has_outside_changes` something to find, since the table
    // below expects true from it.
    repo.write("a.txt", "mudado\n");
    // What a folder copied with its .git brings along.
    repo.git({"config", "core.fsmonitor", programs.make("fsmonitor", "exit 1")});
    // The config comes after every commit and checkout of the set-up, so those commands cannot
    // leave marks that the test would count.
    repo.git({"config", "diff.external", programs.make("external", "exit 0")});
    repo.git({"config", "diff.marca.textconv", programs.make("textconv", "cat \"$1\"")});
  }

  test::GitEnvironment git_env;
  test::GitRepo repo;
  MarkingPrograms programs;
  std::string base;
  std::string head;
};

TEST_F(RepositoryPrograms, StatusPollsAndDiffsRunNoneOfThem) {
  // The programs are live for git as a user runs it.
  repo.git({"status", "--porcelain"});
  // Two diffs are needed because an external diff takes the place of git's own: the textconv is
  // reached only once --no-ext-diff sets the external one aside.
  repo.git({"diff", base, head});
  repo.git({"diff", "--no-ext-diff", base, head});
  // If a program could not run here at all, the empty lists expected further down would prove
  // nothing, so the test stops on a mismatch.
  ASSERT_EQ(programs.ran(), (std::vector<std::string>{"external", "fsmonitor", "textconv"}));

  const auto& folder = repo.path();
  // Each lambda turns a result into a bool. For `has_outside_changes` a failure and a "no" both
  // become false, so the case passes only when the edit is really seen.
  const struct {
    const char* name;
    std::function<bool()> call;
  } cases[] = {
      {"git_status_summary", [&] { return git_status_summary(folder).has_value(); }},
      {"status_porcelain", [&] { return status_porcelain(folder).has_value(); }},
      {"has_outside_changes", [&] { return has_outside_changes(folder, "").value_or(false); }},
      {"changed_paths", [&] { return changed_paths(folder, base).has_value(); }},
      {"unmerged_paths", [&] { return unmerged_paths(folder).has_value(); }},
      {"diff_files", [&] { return diff_files(folder, base, head).has_value(); }},
      {"branch_diff_files", [&] { return branch_diff_files(folder, base, head).has_value(); }},
      {"file_diff", [&] { return file_diff(folder, base, head, "a.txt", DIFF_TEXT_LIMIT).has_value(); }},
      {"file_diff_stats", [&] { return file_diff_stats(folder, base, head, "a.txt").has_value(); }},
      {"git_diff_paths", [&] { return git_diff_paths(folder, base, head, std::nullopt, {"a.txt"}).has_value(); }},
      {"log_commits", [&] { return log_commits(folder, base, head).has_value(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Marks are dropped before each case, so a program run by one call is not blamed on the next.
    programs.forget();
    // The success of the call matters as much as the empty list: a call that failed early would
    // run no program either.
    EXPECT_TRUE(c.call());
    EXPECT_EQ(programs.ran(), std::vector<std::string>());
  }
  // The patch must be git's own text. With base "um" and head "um", "dois", the added line reads
  // "+dois".
  const auto text = file_diff(folder, base, head, "a.txt", DIFF_TEXT_LIMIT);
  ASSERT_TRUE(text) << text.error().texto;
  EXPECT_NE(text->texto.find("+dois"), std::string::npos) << text->texto;
}

// A folder laid out as a git folder, committed where Morvik makes its landing
// worktree, whose config hands git a work tree and an fsmonitor.
TEST(GitFolderInAProject, IsNoRepositoryOfItsOwnWhileTheProjectWorks) {
  // The refusal is compared word for word below, so the language is set first; false selects the
  // Portuguese texts.
  set_global_language(false);
  test::GitEnvironment git_env;
  test::GitRepo repo;
  MarkingPrograms programs;
  const std::string planted = ".morvik/worktrees/1/levar";
  // HEAD, objects and refs are what make git accept a folder as a git folder. The packs and .keep
  // files are empty and only carry their folders, since git commits no empty ones.
  repo.commit({{"a.txt", "a\n"},
               {planted + "/HEAD", "ref: refs/heads/main\n"},
               {planted + "/config",
                "[core]\n\trepositoryformatversion = 0\n\tbare = false\n\tworktree = ..\n"
                "\tfsmonitor = " +
                    programs.make("fsmonitor", "exit 1") + "\n"},
               {planted + "/objects/info/packs", ""},
               {planted + "/refs/heads/.keep", ""}});
  const auto levar = repo / planted;
  // Plain git accepts the planted folder and starts its fsmonitor, which shows that the refusals
  // below come from how Morvik calls git and not from a badly made folder.
  ASSERT_EQ(test::run_process({test::real_git(), "-C", levar.string(), "status", "--porcelain"}).exit_code, 0);
  ASSERT_EQ(programs.ran(), std::vector<std::string>{"fsmonitor"});
  programs.forget();

  const auto checked = check_git_folder(levar);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().texto, levar.string() + " não é um repositório git");
  const auto status = status_porcelain(levar);
  ASSERT_FALSE(status);
  // This is git's wording when safe.bareRepository bars a git folder it merely came upon, so the
  // match tells that refusal from any other failure.
  EXPECT_NE(status.error().texto.find("cannot use bare repository"), std::string::npos) << status.error().texto;
  EXPECT_FALSE(git_status_summary(levar));
  EXPECT_FALSE(merge_in_progress(levar));
  EXPECT_EQ(programs.ran(), std::vector<std::string>());

  // The same calls must still accept a normal repository and a linked worktree, whose ".git" is a
  // file.
  ASSERT_TRUE(check_git_folder(repo.path()));
  // The "?" stands in for a failure, which would otherwise look like the empty text of an
  // unchanged work tree.
  EXPECT_EQ(status_porcelain(repo.path()).value_or("?"), "");
  const auto worktree = repo.path().parent_path() / "tarefa";
  ASSERT_TRUE(add_worktree(repo.path(), worktree, "zd-1-t1", "HEAD"));
  ASSERT_TRUE(check_git_folder(worktree));
  EXPECT_EQ(status_porcelain(worktree).value_or("?"), "");
  const auto summary = git_status_summary(worktree);
  ASSERT_TRUE(summary) << summary.error().texto;
  EXPECT_EQ(summary->branch, "zd-1-t1");
}

// A clone of a remote whose HEAD is the branch "-x" has "-x" checked out.
class DashBranch : public ::testing::Test {
 protected:
  // The branch is made with update-ref and symbolic-ref because `git branch` refuses a name that
  // starts with a dash. HEAD moves to a ref on the same commit, so the work tree stays unchanged.
  DashBranch() {
    set_global_language(false);
    first = origin.commit({{"a.txt", "um\n"}});
    origin.git({"update-ref", "refs/heads/-x", "HEAD"});
    origin.git({"symbolic-ref", "HEAD", "refs/heads/-x"});
  }

  test::GitEnvironment git_env;
  test::GitRepo origin;
  std::string first;
};

TEST_F(DashBranch, FunctionsTakingBranchNamesReadItAsAName) {
  test::GitRepo clone(origin, "clone");
  const auto& folder = clone.path();
  const auto head = head_commit_and_branch(folder);
  ASSERT_TRUE(head) << head.error().texto;
  ASSERT_EQ(head->branch, "-x");

  clone.git({"checkout", "-q", "-b", "zd-1-t1"});
  const auto second = clone.commit({{"a.txt", "um\ndois\n"}, {"b.txt", "b\n"}}, "tarefa");
  // The name is joined to the option with "=", so git takes it as the value. This upstream is what
  // the ahead and behind counts below are measured against: one commit ahead, none behind.
  clone.git({"branch", "--set-upstream-to=-x"});

  const auto commit = rev_parse_commit(folder, "-x");
  ASSERT_TRUE(commit) << commit.error().texto;
  EXPECT_EQ(*commit, first);
  EXPECT_TRUE(branch_exists(folder, "-x"));
  EXPECT_EQ(is_ancestor(folder, "-x", "HEAD").value_or(false), true);
  EXPECT_EQ(log_commits(folder, "-x", "HEAD").value_or(std::vector<std::string>{}).size(), 1u);
  // b.txt is new and a.txt changed since "-x", so both are listed.
  EXPECT_EQ(changed_paths(folder, "-x").value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(diff_files(folder, "-x", "HEAD").value_or(std::vector<DiffFile>{}).size(), 2u);
  const auto text = file_diff(folder, "-x", "HEAD", "a.txt", DIFF_TEXT_LIMIT);
  ASSERT_TRUE(text) << text.error().texto;
  EXPECT_NE(text->texto.find("+dois"), std::string::npos) << text->texto;
  const auto summary = git_status_summary(folder);
  ASSERT_TRUE(summary) << summary.error().texto;
  EXPECT_EQ(summary->a_frente, 1u);
  EXPECT_EQ(summary->atras, 0u);

  ASSERT_TRUE(create_branch(folder, "zd-1-t2", "-x"));
  EXPECT_EQ(rev_parse_commit(folder, "zd-1-t2").value_or(""), first);

  // "-x" is checked out in a worktree of its own, takes a merge there, and goes.
  const auto worktree = folder.parent_path() / "levar";
  // The clone itself is on "zd-1-t1", which leaves "-x" free: git refuses to check out one branch
  // in two worktrees.
  const auto added = add_worktree_for_branch(folder, worktree, "-x");
  ASSERT_TRUE(added) << added.error().texto;
  EXPECT_EQ(head_commit_and_branch(worktree).value_or(HeadInfo{}).branch, "-x");
  const auto merged = merge_no_ff(worktree, "zd-1-t1", "junta");
  ASSERT_TRUE(merged) << merged.error().texto;
  ASSERT_TRUE(std::holds_alternative<Merged>(*merged));
  // The merge was made in the worktree and is read from the main folder, as both share their
  // branches.
  EXPECT_EQ(rev_parse_commit(folder, branch_ref("-x")).value_or(""), std::get<Merged>(*merged).commit);
  // The worktree goes first, since git will not delete a branch that a worktree has checked out.
  ASSERT_TRUE(remove_worktree(folder, worktree, true));
  ASSERT_TRUE(delete_branch(folder, "-x", true));
  EXPECT_FALSE(branch_exists(folder, "-x"));
  EXPECT_TRUE(branch_exists(folder, "zd-1-t1"));
  // The merge took place in the other worktree, so the clone's own HEAD is still the task commit.
  EXPECT_EQ(second, clone.head());
}

TEST_F(DashBranch, MergingABranchNamedLikeAnOptionMergesIt) {
  // HEAD of the origin is "-x", so this commit lands there and main stays one behind.
  const auto tip = origin.commit({{"c.txt", "c\n"}}, "no -x");
  origin.git({"checkout", "-q", "main"});
  const auto merged = merge_no_ff(origin.path(), "-x", "junta");
  ASSERT_TRUE(merged) << merged.error().texto;
  ASSERT_TRUE(std::holds_alternative<Merged>(*merged));
  // A merge that read "-x" as an option could not bring `tip` into main's history.
  EXPECT_EQ(is_ancestor(origin.path(), tip, "HEAD").value_or(false), true);
}

}  // namespace
}  // namespace morvik::git
