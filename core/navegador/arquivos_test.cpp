/*
 * Runs the removal functions on real files in a temporary folder. Two panes, "a" and "a/b", are
 * set up so that one name begins with the other, and entry counts after each step show that a
 * removal takes one pane's files and leaves the other's.
 */
#include "core/navegador/arquivos.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.hpp"

namespace morvik::navegador {
namespace {

using workspace::Servidor;

void touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

struct PaneFiles : ::testing::Test {
  // Must stay the first member: the two paths below are initialised from it.
  morvik::test::TempDir root;
  std::filesystem::path sessions = root.path() / "sessions";
  std::filesystem::path project = root.path() / "loja";

  // Leaves two files in the sessions folder and two profile folders in the project, each with
  // content so that removal has to go deeper than an empty folder.
  void make(std::string_view pane) {
    touch(claude_browser_config_path(sessions, pane));
    touch(opencode_browser_config_path(sessions, pane));
    touch(browser_profile_dir(project, pane, Servidor::devtools) / "Default" / "Cookies");
    touch(browser_profile_dir(project, pane, Servidor::playwright) / "Default" / "Cookies");
  }
  // Counts direct entries only, so a profile folder counts as one whatever it holds.
  std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }
};

TEST_F(PaneFiles, RemovalTakesThePanesOwnNamesEvenWithASlashAndLeavesOtherPanes) {
  make("a/b");
  make("a");
  // Written out by hand, because make() uses the path functions under test: the slash must become
  // "%2F" and not open a subfolder.
  EXPECT_TRUE(std::filesystem::exists(sessions / "a%2Fb.navegador.json"));
  EXPECT_TRUE(std::filesystem::exists(project / ".morvik/browser/a%2Fb-playwright"));

  ASSERT_TRUE(remove_agent_browser_files(project, sessions, "a/b"));
  EXPECT_EQ(entries(sessions), 2u);
  EXPECT_EQ(entries(project / ".morvik/browser"), 2u);
  EXPECT_TRUE(std::filesystem::exists(project / ".morvik/browser/a-devtools/Default/Cookies"));

  remove_browser_side_files(sessions, "a");
  EXPECT_EQ(entries(sessions), 0u);
  // The call that takes no project leaves the profile folders of "a" in place.
  EXPECT_EQ(entries(project / ".morvik/browser"), 2u);

  ASSERT_TRUE(remove_agent_browser_files(project, sessions, "a"));
  // A pane that has no files at all is still a success.
  ASSERT_TRUE(remove_agent_browser_files(project, sessions, "never-there"));
  EXPECT_EQ(entries(project / ".morvik/browser"), 0u);
}

}  // namespace
}  // namespace morvik::navegador
