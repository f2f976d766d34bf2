/*
 * Runs the two .gitignore writers against real temporary folders and repositories and compares the
 * resulting bytes, so a changed order or line ending shows up. The first tests call
 * update_gitignore, whose result separates "added", "nothing to add" and an error. The later ones
 * call ensure_project_gitignore, which returns nothing, so they look at the file and at what a log
 * sink collects. The refusal tests also read what lies behind the path, since a right error text
 * alone would not show that no write went through. Language and log sink are process-wide, so a
 * test sets them before the call that depends on them.
 */
#include "core/git/gitignore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/base/idioma.hpp"

#include "core/base/log.hpp"
#include "core/base/pasta_guardada.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::git {
namespace {

// The order counts: missing lines are expected in this order, whatever order the file already
// holds them in.
const std::vector<std::string> kLines = {".morvik/worktrees/", ".morvik/missoes/"};

TEST(UpdateGitignore, AddsOnlyTheMissingLines) {
  const struct {
    const char* name;
    // nullopt leaves the file absent and "" makes an empty one; both must end with the same
    // content.
    std::optional<std::string> before;
    std::string after;
    bool added;
  } cases[] = {
      {"absent file", std::nullopt, ".morvik/worktrees/\n.morvik/missoes/\n", true},
      {"empty file", "", ".morvik/worktrees/\n.morvik/missoes/\n", true},
      {"no final line break", "build", "build\n.morvik/worktrees/\n.morvik/missoes/\n", true},
      {"one present", ".morvik/missoes/\n", ".morvik/missoes/\n.morvik/worktrees/\n", true},
      {"all present with CRLF", "a\r\n.morvik/missoes/\r\n.morvik/worktrees/\r\n",
       "a\r\n.morvik/missoes/\r\n.morvik/worktrees/\r\n", false},
      {"all present, last without break", ".morvik/worktrees/\n.morvik/missoes/",
       ".morvik/worktrees/\n.morvik/missoes/", false},
      {"matching is exact", " .morvik/missoes/\n.morvik/worktrees\n",
       " .morvik/missoes/\n.morvik/worktrees\n.morvik/worktrees/\n.morvik/missoes/\n", true},
      {"bytes that are not UTF-8 are kept", "\xff\xfe lixo\n", "\xff\xfe lixo\n.morvik/worktrees/\n.morvik/missoes/\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, so the file of one case can't satisfy the next.
    const test::TempDir dir;
    if (c.before) test::write_file(dir / ".gitignore", *c.before);
    EXPECT_EQ(update_gitignore(dir.path(), kLines), c.added);
    EXPECT_EQ(test::read_file(dir / ".gitignore"), c.after);
  }
}

TEST(UpdateGitignore, AnUnreadableFileIsAnErrorAndStaysAsItWas) {
  const test::TempDir dir;
  test::write_file(dir / ".gitignore" / "kept", "meu\n");  // a folder where the file should be
  const auto result = update_gitignore(dir.path(), kLines);
  ASSERT_FALSE(result.has_value());
  // The expected text is built at run time because the system's wording for EISDIR differs between
  // platforms.
  EXPECT_EQ(result.error().texto, std::error_code(EISDIR, std::system_category()).message());
  EXPECT_EQ(test::read_file(dir / ".gitignore" / "kept"), "meu\n");
}

TEST(UpdateGitignore, ALinkOrAnOddFileInItsPlaceIsRefusedAndNothingChanges) {
  // The refusals below are compared in Portuguese, so the language is fixed before a message is
  // made.
  set_global_language(false);
  const struct {
    const char* name;
    const char* refusal;
    void (*make)(const std::filesystem::path& gitignore, const std::filesystem::path& outside);
  } cases[] = {
      {"a link to a file outside the project", "é um link simbólico; o .gitignore não foi alterado",
       [](const std::filesystem::path& gitignore, const std::filesystem::path& outside) {
         std::filesystem::create_symlink(outside, gitignore);
       }},
      {"a dangling link", "é um link simbólico; o .gitignore não foi alterado",
       [](const std::filesystem::path& gitignore, const std::filesystem::path& outside) {
         // The target doesn't exist: a write through the link would create it, which the check on
         // "ainda-nao" below catches.
         std::filesystem::create_symlink(outside.parent_path() / "ainda-nao", gitignore);
       }},
      {"a FIFO", "não é um arquivo comum; o .gitignore não foi alterado",
       [](const std::filesystem::path& gitignore, const std::filesystem::path&) {
         // Opening a FIFO normally waits for its other end, so a regression may show as a hang
         // here instead of a failed check.
         ASSERT_EQ(::mkfifo(gitignore.c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir home;
    const test::TempDir project;
    const auto outside = home / ".gitconfig";
    test::write_file(outside, "[user]\n\tname = eu\n");
    c.make(project / ".gitignore", outside);
    const auto result = update_gitignore(project.path(), kLines);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().texto, (project / ".gitignore").string() + " " + c.refusal);
    EXPECT_EQ(test::read_file(outside), "[user]\n\tname = eu\n");
    EXPECT_FALSE(std::filesystem::exists(home / "ainda-nao"));
    // symlink_status looks at the name itself, so swapping the link for a regular file fails here
    // even if the target is intact.
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(project / ".gitignore")));
  }
}

TEST(UpdateGitignore, AFileTooLargeToBeAnyonesIsRefusedAndStaysAsItWas) {
  set_global_language(false);
  const test::TempDir dir;
  const auto file = dir / ".gitignore";
  test::write_file(file, "meu\n");
  // One byte over the limit is the smallest size that must be refused.
  std::filesystem::resize_file(file, kLimiteDeLeitura + 1);
  const auto result = update_gitignore(dir.path(), kLines);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().texto, file.string() + " é grande demais; o .gitignore não foi alterado");
  // Lines appended before the refusal would make the file larger than this.
  EXPECT_EQ(std::filesystem::file_size(file), kLimiteDeLeitura + 1);
}

TEST(UpdateGitignore, AFolderThatCannotHoldTheFileFails) {
  const test::TempDir dir;
  const auto result = update_gitignore(dir / "nao-existe", kLines);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().texto, std::error_code(ENOENT, std::system_category()).message());
}

TEST(EnsureProjectGitignore, ARepositoryGetsTheProgramsFoldersAndAPlainFolderNothing) {
  const test::GitEnvironment env;
  const test::GitRepo repo;
  test::write_file(repo.path() / ".gitignore", "node_modules/\n.morvik/browser/\n");
  // ".morvik/browser/" is already there, so four lines are appended after it and it is not
  // repeated.
  ensure_project_gitignore(repo.path());
  EXPECT_EQ(test::read_file(repo.path() / ".gitignore"),
            "node_modules/\n.morvik/browser/\n.morvik/worktrees/\n.morvik/missoes/\n.morvik/anexos/\n"
            ".morvik/recursos/\n");

  const test::TempDir plain;
  ensure_project_gitignore(plain.path());
  EXPECT_FALSE(std::filesystem::exists(plain / ".gitignore"));
}

TEST(EnsureProjectGitignore, AFailedWriteIsOnlyLogged) {
  const test::GitEnvironment env;
  const test::GitRepo repo;
  std::filesystem::create_directories(repo.path() / ".gitignore");
  std::vector<std::string> logged;
  // The sink refers to `logged`, so it must be removed before that vector goes out of scope.
  log::set_sink([&](log::Level, std::string_view target, std::string_view text) {
    logged.push_back(std::string(target) + " " + std::string(text));
  });
  ensure_project_gitignore(repo.path());
  log::set_sink(nullptr);
  EXPECT_EQ(logged, std::vector<std::string>{"app_lib::anexos .gitignore dos anexos não gravado: " +
                                             std::error_code(EISDIR, std::system_category()).message()});
}

TEST(EnsureProjectGitignore, AClonedLinkedGitignoreIsLoggedAndItsTargetKept) {
  const test::GitEnvironment env;
  const test::GitRepo repo;
  const test::TempDir home;
  test::write_file(home / "config", "Host *\n");
  std::filesystem::create_symlink(home / "config", repo.path() / ".gitignore");
  std::vector<std::string> logged;
  log::set_sink([&](log::Level, std::string_view target, std::string_view text) {
    logged.push_back(std::string(target) + " " + std::string(text));
  });
  ensure_project_gitignore(repo.path());
  log::set_sink(nullptr);
  EXPECT_EQ(test::read_file(home / "config"), "Host *\n");
  // Stops here when nothing was logged, since the next checks index logged[0].
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("app_lib::anexos .gitignore dos anexos não gravado: ")) << logged[0];
  EXPECT_NE(logged[0].find("link simbólico"), std::string::npos) << logged[0];
}

}  // namespace
}  // namespace morvik::git
