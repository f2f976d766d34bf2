/*
 * Runs the branch and worktree functions against real git, in a repository the fixture makes with
 * one commit on main. The first tests take each operation alone and compare its result, or its
 * error text, with what git itself does. The last one uses threads and a checkout hook to hold one
 * worktree add half done, and checks that a second add and two listings wait for it. Its steps
 * must keep their order: the first add is inside the hook before the others start, and the hook is
 * let go only after the checks.
 */
#include "core/git/branches.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/base/idioma.hpp"
#include "core/git/test_programas.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/process.hpp"

namespace morvik::git {
namespace {

class Branches : public ::testing::Test {
 protected:
  Branches() {
    // The error texts compared below are in Portuguese, so the language is fixed before each test
    // body runs.
    set_global_language(false);
    base = repo.commit({{"a.txt", "a\n"}});
  }

  // Members are built in this order, so the git environment is in place before the repository
  // exists and is still there when the repository goes.
  test::GitEnvironment git_env;
  test::GitRepo repo;
  std::string base;
};

TEST_F(Branches, ValidBranchName) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"zd-12-tarefa", true}, {"feature/x", true}, {"", false},    {"-x", false},
      {"a..b", false},        {"a b", false},      {"a~1", false}, {"fim.lock", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valid_branch_name(repo.path(), c.name), c.valid);
  }
}

TEST_F(Branches, CreateListAndDelete) {
  // Created out of order on purpose, with one name outside the "zd-" prefix, so the lists below
  // show both the sorting and the filter.
  for (const char* name : {"zd-2-b", "zd-1-a", "zd-1-Z", "main-copy"}) {
    ASSERT_TRUE(create_branch(repo.path(), name, "main").has_value()) << name;
  }
  EXPECT_TRUE(branch_exists(repo.path(), "zd-1-a"));
  EXPECT_FALSE(branch_exists(repo.path(), "zd-9"));
  // The order is by byte: "Z" (0x5A) comes before "a" (0x61), so zd-1-Z precedes zd-1-a.
  EXPECT_EQ(local_branches(repo.path(), "zd-"), (std::vector<std::string>{"zd-1-Z", "zd-1-a", "zd-2-b"}));
  EXPECT_EQ(local_branches(repo.path(), ""),
            (std::vector<std::string>{"main", "main-copy", "zd-1-Z", "zd-1-a", "zd-2-b"}));

  const auto again = create_branch(repo.path(), "zd-1-a", "main");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().texto, "git branch zd-1-a main falhou: fatal: a branch named 'zd-1-a' already exists");

  // A branch with work nobody merged needs the forced delete.
  repo.git({"checkout", "-q", "zd-2-b"});
  repo.commit({{"b.txt", "b\n"}});
  // git refuses to delete the branch that is checked out, even by force, so main is checked out
  // again first.
  repo.git({"checkout", "-q", "main"});
  EXPECT_FALSE(delete_branch(repo.path(), "zd-2-b", false).has_value());
  EXPECT_TRUE(delete_branch(repo.path(), "zd-2-b", true).has_value());
  // zd-1-a still points at main's commit, so it counts as merged and needs no force.
  EXPECT_TRUE(delete_branch(repo.path(), "zd-1-a", false).has_value());
  EXPECT_EQ(local_branches(repo.path(), "zd-"), (std::vector<std::string>{"zd-1-Z"}));
}

TEST_F(Branches, Worktrees) {
  // Spaces and an accented letter show that the path reaches git as one argument, unchanged.
  const auto path = repo.path().parent_path() / "trabalho com espaço" / "tarefa 1";
  ASSERT_TRUE(add_worktree(repo.path(), path, "zd-1-t1", base).has_value());
  EXPECT_EQ(test::read_file(path / "a.txt"), "a\n");
  EXPECT_TRUE(branch_exists(repo.path(), "zd-1-t1"));

  test::write_file(path / "novo.txt", "x");
  EXPECT_FALSE(remove_worktree(repo.path(), path, false).has_value());  // untracked work inside
  EXPECT_TRUE(remove_worktree(repo.path(), path, true).has_value());
  EXPECT_FALSE(std::filesystem::exists(path));

  // A worktree whose folder vanished is forgotten by prune.
  const auto gone = repo.path().parent_path() / "sumiu";
  ASSERT_TRUE(add_worktree(repo.path(), gone, "zd-1-t2", base).has_value());
  std::filesystem::remove_all(gone);
  // git keeps the entry of a deleted folder until a prune, so the check after it proves that prune
  // did the work.
  EXPECT_NE(repo.git({"worktree", "list"}).find("sumiu"), std::string::npos);
  ASSERT_TRUE(prune_worktrees(repo.path()).has_value());
  EXPECT_EQ(repo.git({"worktree", "list"}).find("sumiu"), std::string::npos);
}

// git keeps no lock on its list of worktrees, so one started or listed while
// another is being made could read it half written: the second waits for the
// first, also when it names the repository through a link or through
// another of its worktrees (a linked worktree open as a project of its own).
TEST_F(Branches, WorktreesOfOneRepositoryAreMadeAndListedOneAtATime) {
  const auto folders = repo.path().parent_path();
  const auto linked = folders / "ligada";
  repo.git({"worktree", "add", "-q", "-b", "zd-ligada", linked.string()});
  const auto held = folders / "segura";
  // The hook below is one of the repository's programs; it has to be allowed to run, or nothing
  // would hold the first add open.
  test::allow_repository_programs(repo.path());
  // The first checkout holds its add open until the test lets it go.
  test::write_file(repo.path() / ".git" / "hooks" / "post-checkout",
                   "#!/bin/sh\n"
                   "case \"$PWD\" in */w1) : > \"" +
                       held.string() +
                       ".dentro\"; "
                       "while [ ! -e \"" +
                       held.string() + "\" ]; do sleep 0.05; done;; esac\n");
  // git passes over a hook that is not executable.
  std::filesystem::permissions(repo.path() / ".git" / "hooks" / "post-checkout", std::filesystem::perms::owner_all);
  std::jthread first([&] { EXPECT_TRUE(add_worktree(repo.path(), folders / "w1", "zd-w1", base).has_value()); });
  // The hook creates the ".dentro" file when it starts, so from here on the first add is known to
  // be in the middle of its work.
  ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(held.string() + ".dentro"); }));
  std::jthread second([&] { EXPECT_TRUE(add_worktree(repo.path(), folders / "w2", "zd-w2", base).has_value()); });
  const auto through_link = folders / "atalho";
  std::filesystem::create_directory_symlink(repo.path(), through_link);
  std::atomic<int> listed = 0;
  const auto list_from = [&](const std::filesystem::path& folder) {
    // The folder is copied into the thread, which can outlive the call that started it.
    return std::jthread([&, folder] {
      const auto list = list_worktrees(folder);
      EXPECT_TRUE(list.has_value()) << list.error().texto;
      ++listed;
    });
  };
  std::jthread listers[] = {list_from(through_link), list_from(linked)};
  // Calls that did not wait would have time to finish in this pause; w2 missing and a count of 0
  // then show that they are waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(folders / "w2")) << "the second add ran beside the first";
  EXPECT_EQ(listed, 0) << "a list was read beside the add";
  // This file ends the hook's loop. It must come before the joins, which would otherwise wait
  // forever.
  test::write_file(held, "");
  first.join();
  second.join();
  for (auto& lister : listers) lister.join();
  EXPECT_EQ(test::read_file(folders / "w2" / "a.txt"), "a\n");
}

}  // namespace
}  // namespace morvik::git
