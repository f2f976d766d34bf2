// A repository's clean filter (git-crypt, transcrypt, a local LFS) decides
// what is stored of the files it applies to. Held, it must not let them be
// stored as they lie in the work tree: such a call fails as the hold's, and
// reads go on.
#include <gtest/gtest.h>

#include <functional>

#include "core/git/resumo.hpp"
#include "core/git/runner.hpp"
#include "core/git/test_programas.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

// The plain text to look for among the stored objects; finding it means that a file was stored
// without its filter.
constexpr std::string_view kSecret = "TOKEN=hunter3";

// Sets up a base64 clean filter for *.s files. a.s is tracked and then changed, which commit -a
// and stash pick up; novo.s is untracked, for add and hash-object. b.txt is outside the filter.
struct HeldCleanFilter : ::testing::Test {
  HeldCleanFilter() {
    repo.git({"config", "filter.cifra.clean", "base64"});
    repo.git({"config", "filter.cifra.smudge", "base64 -d"});
    // With "required", git fails when the filter does not succeed; without it, git would store the
    // content unfiltered.
    repo.git({"config", "filter.cifra.required", "true"});
    repo.commit({{".gitattributes", "*.s filter=cifra\n"}, {"a.s", "antigo\n"}, {"b.txt", "um\n"}});
    repo.write("a.s", std::string(kSecret) + "\n");
    repo.write("novo.s", std::string(kSecret) + "\n");
  }

  // Every object the repository holds, as stored.
  std::string stored() const {
    // Lists every object, also those no commit or index refers to, so a blob left behind by a
    // failed command is found too. The contents come out uncompressed and can be searched as text.
    const auto all = test::run_process(
        {test::real_git(), "-C", repo.path().string(), "cat-file", "--batch-all-objects", "--batch", "--unordered"});
    EXPECT_EQ(all.exit_code, 0) << all.err;
    return all.out;
  }

  test::GitEnvironment git_env;
  test::GitRepo repo;
};

TEST_F(HeldCleanFilter, AFileItAppliesToIsNotStoredAndTheCallSaysWhy) {
  // Covers different git commands that write objects, and also the different ways of starting git:
  // run_git, git_run and launch_git.
  const struct {
    const char* name;
    std::function<Resultado<std::string>(const fs::path&)> call;
  } cases[] = {
      {"add",
       [](const fs::path& r) {
         return run_git(git_command(r, {"add", "novo.s"}));
       }},
      {"commit -a",
       [](const fs::path& r) {
         return run_git(git_command(r, {"commit", "-q", "-am", "x"}));
       }},
      {"stash",
       [](const fs::path& r) {
         return run_git(git_command(r, {"stash", "-q"}));
       }},
      {"hash-object -w",
       [](const fs::path& r) {
         return git_run(r, {"hash-object", "-w", "novo.s"});
       }},
      {"add by launch_git",
       [](const fs::path& r) -> Resultado<std::string> {
         // launch_git returns a status instead of output, so a finished run becomes "exit N",
         // which the failed assertion below would print.
         const auto done = launch_git(git_command(r, {"add", "-A"}));
         if (!done) return std::unexpected(done.error());
         return std::string("exit ") + std::to_string(done->status);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto done = c.call(repo.path());
    ASSERT_FALSE(done) << *done;
    // The error type tells the hold's refusal from an ordinary git failure, and the text must name
    // the filter.
    EXPECT_EQ(done.error().tipo, Erro::Tipo::recusado) << done.error().texto;
    EXPECT_NE(done.error().texto.find("cifra"), std::string::npos) << done.error().texto;
    // Searched after each case, because all of them work on the same repository.
    EXPECT_EQ(stored().find(kSecret), std::string::npos);
  }
}

TEST_F(HeldCleanFilter, ReadsAndFilesItDoesNotApplyToGoOn) {
  // A file time unlike the one in the index keeps git from relying on its cached file data, so the
  // reads below have to deal with a.s itself.
  ASSERT_EQ(test::run_process({"/usr/bin/touch", "-d", "2001-01-01", (repo / "a.s").string()}).exit_code, 0);
  EXPECT_TRUE(git_status_summary(repo.path()));
  EXPECT_TRUE(run_git(git_command(repo.path(), diff_args({"--stat"}))));
  repo.write("b.txt", "dois\n");
  // a.s is still modified here, but only b.txt is staged and the commit has no -a, so no filtered
  // file is stored.
  EXPECT_TRUE(run_git(git_command(repo.path(), {"add", "b.txt"})));
  EXPECT_TRUE(run_git(git_command(repo.path(), {"commit", "-q", "-m", "b"})));
  EXPECT_EQ(stored().find(kSecret), std::string::npos);
}

TEST_F(HeldCleanFilter, AllowedItStoresTheFileEncoded) {
  test::allow_repository_programs(repo.path());
  EXPECT_TRUE(run_git(git_command(repo.path(), {"commit", "-q", "-am", "x"})));
  EXPECT_EQ(stored().find(kSecret), std::string::npos);
  // The base64 form of kSecret with its final newline, so the filter did run on what was stored.
  EXPECT_NE(stored().find("VE9LRU49aHVudGVyMwo="), std::string::npos);
  test::answer_programs(repo.path(), {});
}

}  // namespace
}  // namespace morvik::git
