#include "core/git/repositorio.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

class Repositorio : public ::testing::Test {
 protected:
  Repositorio() { set_global_language(false); }

  test::GitEnvironment git_env;
  test::GitRepo repo;
};

TEST_F(Repositorio, ReadinessNeedsACommit) {
  EXPECT_TRUE(check_git_folder(repo.path()).has_value());
  EXPECT_FALSE(has_commits(repo.path()));
  EXPECT_EQ(check_repository_ready(repo.path()),
            (RepositoryReadiness{false, "o repositório ainda não tem commits",
                                 "Faça um primeiro commit (git add -A e git commit) e tente de novo."}));
  repo.commit({{"a.txt", "a\n"}});
  EXPECT_TRUE(has_commits(repo.path()));
  EXPECT_EQ(check_repository_ready(repo.path()), (RepositoryReadiness{true, std::nullopt, std::nullopt}));
  // A folder inside the repository is as good as its root.
  repo.write("sub/b.txt", "b");
  EXPECT_EQ(check_git_folder(repo / "sub"), repo / "sub");
}

TEST_F(Repositorio, HeadCommitAndBranch) {
  const auto first = repo.commit({{"a.txt", "a\n"}});
  EXPECT_EQ(head_commit_and_branch(repo.path()), (HeadInfo{first, "main"}));
  EXPECT_EQ(rev_parse_commit(repo.path(), "main"), first);
  repo.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(head_commit_and_branch(repo.path()), (HeadInfo{first, std::nullopt}));
  EXPECT_EQ(rev_parse_commit(repo.path(), "nada").error().texto,
            "git rev-parse --verify nada^{commit} falhou: fatal: Needed a single revision");
}

TEST_F(Repositorio, IsAncestor) {
  const auto first = repo.commit({{"a.txt", "1"}});
  const auto second = repo.commit({{"a.txt", "2"}});
  EXPECT_EQ(is_ancestor(repo.path(), first, second), true);
  EXPECT_EQ(is_ancestor(repo.path(), second, first), false);
  const auto bad = is_ancestor(repo.path(), "nada", second);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().texto.starts_with("git merge-base --is-ancestor nada " + second + " falhou: fatal: "))
      << bad.error().texto;
}

TEST(IsOwnStatusLine, TheProjectsProgramFoldersOnly) {
  // Paths start at the repository's root; a project opened on its subfolder
  // "app" keeps its own files under "app/".
  const struct {
    const char* line;
    const char* place;
    bool own;
  } cases[] = {
      {"?? .morvik/worktrees/", "", true},
      {" M .zandoreth/notas.txt", "", true},
      {"R  src/a.txt -> .morvik/a.txt", "", true},
      {"R  .morvik/a.txt -> src/a.txt", "", false},
      {"?? \".morvik/com espa\\303\\247o.txt\"", "", true},
      {" M src/main.cpp", "", false},
      {"?? .morvikx/a", "", false},
      {"?? .morvik", "", false},
      {"M", "", false},
      {"", "", false},
      {"?? app/.morvik/worktrees/", "", false},
      {"?? app/.morvik/worktrees/", "app/", true},
      {" M app/.zandoreth/notas.txt", "app/", true},
      {"?? \"app/.morvik/com espa\\303\\247o.txt\"", "app/", true},
      {"R  app/.morvik/a.txt -> app/a.txt", "app/", false},
      {"?? .morvik/worktrees/", "app/", true},
      {"?? lib/.morvik/a", "app/", false},
      {"?? app/.morvikx/a", "app/", false},
      {" M app/.gitignore", "app/", false},
      {" M app/main.cpp", "app/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " in \"" + c.place + "\"");
    EXPECT_EQ(is_own_status_line(c.line, c.place), c.own);
  }
}

TEST_F(Repositorio, OutsideChangesIgnoreTheProgramsFolders) {
  repo.commit({{"a.txt", "a\n"}, {".morvik/kept.txt", "k\n"}});
  EXPECT_EQ(has_outside_changes(repo.path(), ""), false);
  repo.write(".morvik/missoes/1/plano.json", "{}");
  repo.write(".morvik/kept.txt", "changed\n");
  EXPECT_EQ(has_outside_changes(repo.path(), ""), false);
  repo.write("a.txt", "changed\n");
  EXPECT_EQ(has_outside_changes(repo.path(), ""), true);
  EXPECT_TRUE(status_porcelain(repo.path())->find(" M a.txt\n") != std::string::npos);
}

TEST_F(Repositorio, NewFilesShowEvenWhereTheRepositoryHidesThem) {
  repo.commit({{"a.txt", "a\n"}});
  repo.git({"config", "status.showUntrackedFiles", "no"});
  repo.write("novo/dentro/b.txt", "b\n");
  EXPECT_EQ(has_outside_changes(repo.path(), ""), true);
  EXPECT_TRUE(status_porcelain(repo.path())->find("?? novo/dentro/b.txt\n") != std::string::npos);
}

TEST_F(Repositorio, ChangedPathsAndLog) {
  const auto base = repo.commit({{"a.txt", "a\n"}, {"b.txt", "b\n"}}, "primeiro");
  repo.commit({{"a.txt", "a2\n"}}, "segundo");
  repo.commit({{"com espaço.txt", "c\n"}}, "terceiro");
  EXPECT_EQ(changed_paths(repo.path(), base), (std::vector<std::string>{"a.txt", "com espaço.txt"}));
  const auto commits = log_commits(repo.path(), base, "HEAD");
  ASSERT_TRUE(commits.has_value());
  ASSERT_EQ(commits->size(), 2u);
  EXPECT_TRUE((*commits)[0].ends_with(" terceiro"));
  EXPECT_TRUE((*commits)[1].ends_with(" segundo"));
  EXPECT_EQ((*commits)[1].substr(0, (*commits)[1].find(' ')),
            repo.git({"rev-parse", "--short", "HEAD~1"}).substr(0, 7));
  EXPECT_EQ(log_commits(repo.path(), "HEAD", "HEAD"), std::vector<std::string>());
}

TEST_F(Repositorio, TrackedFilesSummary) {
  EXPECT_EQ(tracked_files_summary(repo.path(), 200), "\n");
  repo.commit({{"z.txt", ""}, {"a.txt", ""}, {"src/x.cpp", ""}, {"src/y.cpp", ""}, {"Docs/um.md", ""}});
  EXPECT_EQ(tracked_files_summary(repo.path(), 200),
            ". (2 arquivos)\nDocs (1 arquivo)\nsrc (2 arquivos)\n\n"
            "Docs/um.md\na.txt\nsrc/x.cpp\nsrc/y.cpp\nz.txt\n");
  EXPECT_EQ(tracked_files_summary(repo.path(), 2),
            ". (2 arquivos)\nDocs (1 arquivo)\nsrc (2 arquivos)\n\nDocs/um.md\na.txt\n");
}

}  // namespace
}  // namespace morvik::git
