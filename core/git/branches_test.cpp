#include "core/git/branches.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

class Branches : public ::testing::Test {
 protected:
  Branches() {
    set_global_language(false);
    base = repo.commit({{"a.txt", "a\n"}});
  }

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
  for (const char* name : {"zd-2-b", "zd-1-a", "zd-1-Z", "main-copy"}) {
    ASSERT_TRUE(create_branch(repo.path(), name, "main").has_value()) << name;
  }
  EXPECT_TRUE(branch_exists(repo.path(), "zd-1-a"));
  EXPECT_FALSE(branch_exists(repo.path(), "zd-9"));
  EXPECT_EQ(local_branches(repo.path(), "zd-"), (std::vector<std::string>{"zd-1-Z", "zd-1-a", "zd-2-b"}));
  EXPECT_EQ(local_branches(repo.path(), ""),
            (std::vector<std::string>{"main", "main-copy", "zd-1-Z", "zd-1-a", "zd-2-b"}));

  const auto again = create_branch(repo.path(), "zd-1-a", "main");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().texto,
            "git branch zd-1-a main falhou: fatal: a branch named 'zd-1-a' already exists");

  // A branch with work nobody merged needs the forced delete.
  repo.git({"checkout", "-q", "zd-2-b"});
  repo.commit({{"b.txt", "b\n"}});
  repo.git({"checkout", "-q", "main"});
  EXPECT_FALSE(delete_branch(repo.path(), "zd-2-b", false).has_value());
  EXPECT_TRUE(delete_branch(repo.path(), "zd-2-b", true).has_value());
  EXPECT_TRUE(delete_branch(repo.path(), "zd-1-a", false).has_value());
  EXPECT_EQ(local_branches(repo.path(), "zd-"), (std::vector<std::string>{"zd-1-Z"}));
}

TEST_F(Branches, Worktrees) {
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
  EXPECT_NE(repo.git({"worktree", "list"}).find("sumiu"), std::string::npos);
  ASSERT_TRUE(prune_worktrees(repo.path()).has_value());
  EXPECT_EQ(repo.git({"worktree", "list"}).find("sumiu"), std::string::npos);
}

}  // namespace
}  // namespace morvik::git
