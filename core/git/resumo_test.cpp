/*
 * Runs the summary on real repositories built for each test and compares whole results, so an
 * absent count is told apart from zero. Clones of the fixture's origin give a branch with an
 * upstream; origin itself has none. One test compares the exact git calls instead of the result,
 * and the last covers folders where the first call already fails.
 */
#include "core/git/resumo.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

// The full argument list expected for a call in `folder`: the settings and -C come before the
// command's own words, and the comparison is sensitive to their order.
std::vector<std::string> git_in(const std::filesystem::path& folder, std::vector<std::string> args) {
  std::vector<std::string> argv = {"-c", "core.longpaths=true",  "-c", "safe.bareRepository=explicit",
                                   "-c", "core.fsmonitor=false", "-C", folder.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

class Resumo : public ::testing::Test {
 protected:
  // The error texts matched in the last test are the Portuguese ones, so the language is fixed
  // here.
  Resumo() {
    set_global_language(false);
    origin.commit({{"a.txt", "a\n"}, {"src/b.txt", "b\n"}});
  }

  // Declared before `origin`, so it is set up before the first repository is made and outlives it.
  test::GitEnvironment git_env;
  test::GitRepo origin;
};

TEST_F(Resumo, CountsAgainstTheUpstream) {
  test::GitRepo clone(origin, "clone");
  origin.commit({{"a.txt", "da origem\n"}});
  clone.commit({{"c.txt", "1\n"}});
  clone.commit({{"d.txt", "2\n"}});
  // Counting reads only the local origin/main. Without this fetch it would not hold origin's new
  // commit, and the summary would say 0 behind instead of 1.
  clone.git({"fetch", "-q"});
  EXPECT_EQ(git_status_summary(clone.path()), (GitResumo{"main", false, 2, 1}));

  // A branch made from the local one gets no upstream, so both counts go absent while the name
  // stays.
  clone.git({"checkout", "-q", "-b", "solta"});
  EXPECT_EQ(git_status_summary(clone.path()), (GitResumo{"solta", false, std::nullopt, std::nullopt}));
  clone.git({"checkout", "-q", "--detach", "main"});
  EXPECT_EQ(git_status_summary(clone.path()), (GitResumo{std::nullopt, false, std::nullopt, std::nullopt}));
}

TEST_F(Resumo, ChangesUnderTheProgramsFoldersDoNotCount) {
  origin.write(".morvik/missoes/1/plano.json", "{}");
  origin.write(".zandoreth/velho.txt", "x");
  EXPECT_EQ(git_status_summary(origin.path()), (GitResumo{"main", false, std::nullopt, std::nullopt}));

  origin.git({"mv", "src/b.txt", ".morvik/b.txt"});  // a rename into the folder is judged by its new path
  EXPECT_FALSE(git_status_summary(origin.path())->alteracoes);

  // The earlier changes are still there; this one edit to a tracked file outside those folders is
  // enough to turn the flag.
  origin.write("a.txt", "mudou\n");
  EXPECT_TRUE(git_status_summary(origin.path())->alteracoes);
}

TEST_F(Resumo, ASubfolderProjectsOwnFilesDoNotCount) {
  // Status paths start at the repository's root: the project "src" keeps its
  // own files under "src/.morvik/".
  const auto project = origin.path() / "src";
  origin.write("src/.morvik/missoes/1/plano.json", "{}");
  // The folder at the repository's root is left out too, even when the project is "src".
  origin.write(".morvik/worktrees/1/x.txt", "x");
  EXPECT_FALSE(git_status_summary(project)->alteracoes);

  origin.write("outro/.morvik/a.txt", "x");  // another folder's is the user's
  EXPECT_TRUE(git_status_summary(project)->alteracoes);
}

TEST_F(Resumo, EveryCallTakesNoOptionalLocks) {
  test::GitRepo clone(origin, "clone");
  test::EnvGuard env;
  // With the variable unset here, the "0" expected in each call can only come from the summary's
  // own commands.
  env.unset("GIT_OPTIONAL_LOCKS");
  // Started after the clone is made, so the list holds just the summary's calls.
  test::FakeGitLog log;
  ASSERT_TRUE(git_status_summary(clone.path()).has_value());
  const auto f = clone.path();
  const std::vector<test::FakeGitCall> expected = {
      {"0", git_in(f, {"rev-parse", "--abbrev-ref", "HEAD"})},
      {"0", git_in(f, {"rev-parse", "--show-prefix"})},
      {"0", git_in(f, {"status", "--porcelain"})},
      {"0", git_in(f, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"})},
      {"0", git_in(f, {"rev-list", "--left-right", "--count", "--end-of-options", "origin/main...HEAD"})},
  };
  EXPECT_EQ(log.calls(), expected);
}

TEST_F(Resumo, NoSummaryWithoutAResolvableHead) {
  const test::GitRepo empty;
  // A repository with no commit has a HEAD that resolves to nothing, so the summary fails at its
  // first call rather than returning an empty one.
  const auto unborn = git_status_summary(empty.path());
  ASSERT_FALSE(unborn.has_value());
  EXPECT_TRUE(unborn.error().texto.starts_with("git rev-parse --abbrev-ref HEAD falhou: ")) << unborn.error().texto;

  const test::TempDir plain;
  const auto outside = git_status_summary(plain.path());
  ASSERT_FALSE(outside.has_value());
  EXPECT_TRUE(outside.error().texto.starts_with("git rev-parse --abbrev-ref HEAD falhou: fatal: not a git repository"))
      << outside.error().texto;
}

}  // namespace
}  // namespace morvik::git
