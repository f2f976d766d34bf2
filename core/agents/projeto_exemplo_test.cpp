#include "core/agents/projeto_exemplo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/env.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::agents {
namespace {

namespace fs = std::filesystem;

struct ExampleProject : ::testing::Test {
  morvik::test::TempDir home;
  fs::path base = home / "Morvik";
  morvik::test::LanguageGuard language{false};
};

TEST_F(ExampleProject, EachCallMakesTheNextFreeFolderWithItsOwnRepository) {
  for (const char* name : {"exemplo", "exemplo-2", "exemplo-3"}) {
    const auto made = create_example_project(base);
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(*made, base / name);
    EXPECT_TRUE(fs::is_directory(*made / ".git"));
  }
}

TEST_F(ExampleProject, AnythingHoldingTheNameIsSkippedAndLeftAlone) {
  fs::create_directories(base);
  morvik::test::write_file(base / "exemplo", "a file");
  fs::create_symlink(base / "gone", base / "exemplo-2");
  fs::create_directory(base / "exemplo-3");
  morvik::test::write_file(base / "exemplo-3" / "README.md", "mine");
  const auto made = create_example_project(base);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(*made, base / "exemplo-4");
  EXPECT_EQ(morvik::test::read_file(base / "exemplo"), "a file");
  EXPECT_TRUE(fs::is_symlink(base / "exemplo-2"));
  EXPECT_FALSE(fs::exists(base / "gone"));
  EXPECT_EQ(morvik::test::read_file(base / "exemplo-3" / "README.md"), "mine");
}

TEST_F(ExampleProject, TheReadmeIsInTheUiLanguage) {
  const auto pt = create_example_project(base);
  set_global_language(true);
  const auto en = create_example_project(base);
  ASSERT_TRUE(pt && en);
  const auto pt_text = morvik::test::read_file(*pt / "README.md");
  const auto en_text = morvik::test::read_file(*en / "README.md");
  EXPECT_EQ(pt_text.size(), 186u);
  EXPECT_EQ(en_text.size(), 175u);
  EXPECT_EQ(pt_text,
            "# Projeto de exemplo\n\nEsta pasta foi criada pelo Morvik para você experimentar um assistente de IA.\n\n"
            "Abra um painel e peça algo simples, por exemplo: \"explique o que há nesta pasta\".\n");
  EXPECT_TRUE(en_text.starts_with("# Example project\n\n"));
  EXPECT_TRUE(en_text.ends_with("for example: \"explain what is in this folder\".\n"));
}

// Without an identity of the user's, git refuses to commit; the sample still
// starts with one, signed by Morvik, and so is every later commit there (a
// task agent's, a mission's merge), so that a mission can run in it at once.
TEST_F(ExampleProject, TheSampleIsCommittedToByTheUserElseByMorvik) {
  struct Case {
    const char* name;
    bool identity;
    const char* signed_by;
  };
  const Case cases[] = {
      {"the user's identity", true, "Ana Souza <ana@exemplo.invalid> / Ana Souza <ana@exemplo.invalid>"},
      {"no identity", false, "Morvik <morvik@localhost> / Morvik <morvik@localhost>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    morvik::test::GitEnvironment git_env;
    morvik::test::EnvGuard identity;
    for (const char* role : {"AUTHOR", "COMMITTER"}) {
      const std::string prefix = std::string("GIT_") + role;
      if (c.identity) {
        identity.set(prefix + "_NAME", "Ana Souza");
        identity.set(prefix + "_EMAIL", "ana@exemplo.invalid");
      } else {
        identity.unset(prefix + "_NAME");
        identity.unset(prefix + "_EMAIL");
      }
    }
    const auto made = create_example_project(base);
    ASSERT_TRUE(made) << made.error().message();
    const auto git = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {morvik::test::real_git(), "-C", made->string()});
      return morvik::test::run_process(args).out;
    };
    EXPECT_EQ(git({"log", "--format=%an <%ae> / %cn <%ce>"}), std::string(c.signed_by) + "\n");
    EXPECT_EQ(git({"ls-files"}), "README.md\n");
    EXPECT_EQ(git({"status", "--porcelain"}), "");
    // As an agent commits there: plain git, the identity only from configuration.
    git({"-c", "user.useConfigOnly=true", "commit", "-q", "--allow-empty", "-m", "Parte um"});
    EXPECT_EQ(git({"log", "-1", "--format=%s: %an <%ae> / %cn <%ce>"}), "Parte um: " + std::string(c.signed_by) + "\n");
  }
}

TEST_F(ExampleProject, WithoutGitTheFolderIsStillMade) {
  morvik::test::EnvGuard env;
  env.set_search_path((home / "empty-bin").string());
  const auto made = create_example_project(base);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_TRUE(fs::is_regular_file(*made / "README.md"));
  EXPECT_FALSE(fs::exists(*made / ".git"));
}

TEST_F(ExampleProject, ABaseThatCannotBeMadeGivesTheSystemError) {
  morvik::test::write_file(home / "Morvik", "a file in the way");
  const auto made = create_example_project(base);
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error());
  EXPECT_EQ(morvik::test::read_file(home / "Morvik"), "a file in the way");
}

}  // namespace
}  // namespace morvik::agents
