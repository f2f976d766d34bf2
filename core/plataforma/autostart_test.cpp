/*
 * Drives the start-at-login functions against real files in a temporary home and checks both the
 * statuses and the written text. SetUp points HOME there and unsets XDG_CONFIG_HOME, so the entry
 * lands at entry() and not in the autostart folder of whoever runs the tests. The tests play the
 * desktop's part by adding keys to the file themselves, and a fake xdg-open records which folder
 * it was asked to open.
 */
#include "core/plataforma/autostart.hpp"

#include <gtest/gtest.h>

#include "tests/support/env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::plataforma {
namespace {

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", home_.path().string());
    env_.unset("XDG_CONFIG_HOME");
  }
  std::filesystem::path entry() const { return home_ / ".config/autostart/Morvik.desktop"; }

  // Members are destroyed in reverse order, so env_ goes before the folder that HOME names.
  test::TempDir home_;
  test::EnvGuard env_;
};

TEST_F(AutostartTest, MovesThroughItsFourStates) {
  const Autostart autostart{"Morvik", "/opt/Morvik App/morvik"};
  EXPECT_EQ(autostart_status(autostart), AutostartStatus::desligado);

  ASSERT_TRUE(autostart_enable(autostart));
  EXPECT_EQ(autostart_status(autostart), AutostartStatus::registrado);
  EXPECT_EQ(test::read_file(entry()),
            "[Desktop Entry]\nType=Application\nName=Morvik\nExec=\"/opt/Morvik App/morvik\" --na-bandeja\n"
            "Icon=/opt/Morvik App/icons/hicolor/256x256/apps/com.morvik.app.png\n");

  // The desktop's settings switch the entry off in the file itself.
  test::write_file(entry(), test::read_file(entry()) + "X-GNOME-Autostart-enabled=false\n");
  EXPECT_EQ(autostart_status(autostart), AutostartStatus::requer_aprovacao);

  ASSERT_TRUE(autostart_disable(autostart));
  EXPECT_FALSE(std::filesystem::exists(entry()));
  EXPECT_EQ(autostart_status(autostart), AutostartStatus::desligado);
  // Already gone: unlink gives ENOENT, which counts as success.
  EXPECT_TRUE(autostart_disable(autostart));

  const Autostart unknown{"Morvik", ""};
  EXPECT_EQ(autostart_status(unknown), AutostartStatus::ausente);
  EXPECT_TRUE(autostart_enable(unknown));
  EXPECT_FALSE(std::filesystem::exists(entry()));
  EXPECT_STREQ(autostart_status_name(autostart_status(unknown)), "ausente");
}

// The keys are appended to a group that already has Exec. The second case has blanks around '=',
// which key_value trims; the last puts Hidden=true in another group, outside the range read_entry
// marks, so the entry stays on.
TEST_F(AutostartTest, SwitchedOffByEitherKey) {
  const struct {
    const char* extra;
    bool enabled;
  } cases[] = {
      {"Hidden=true\n", false},
      {"X-GNOME-Autostart-enabled = false\n", false},
      {"Hidden=false\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Other Group]\nHidden=true\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    test::write_file(entry(), std::string("[Desktop Entry]\nExec=x\n") + c.extra);
    EXPECT_EQ(startup_entry_enabled("Morvik"), c.enabled);
  }
  EXPECT_TRUE(startup_entry_enabled("Absent"));
}

TEST_F(AutostartTest, RefreshRewritesOnlyAMovedEntryAndKeepsTheUsersSwitch) {
  const Autostart old_place{"Morvik", "/old/morvik"};
  const Autostart new_place{"Morvik", "/new/morvik"};
  // No entry yet: refresh succeeds and must not create one.
  ASSERT_TRUE(autostart_refresh(new_place));
  EXPECT_FALSE(std::filesystem::exists(entry()));

  ASSERT_TRUE(autostart_enable(old_place));
  test::write_file(entry(), test::read_file(entry()) + "Hidden=true\n");
  ASSERT_TRUE(autostart_refresh(new_place));
  EXPECT_EQ(get_startup_command("Morvik"), "\"/new/morvik\" --na-bandeja");
  EXPECT_EQ(autostart_status(new_place), AutostartStatus::requer_aprovacao);
  const std::string written = test::read_file(entry());
  EXPECT_NE(written.find("\nIcon=/new/icons/hicolor/256x256/apps/com.morvik.app.png\n"), std::string::npos) << written;
  // The first and the last match agree when there is one Icon line, so it was replaced rather than
  // added.
  EXPECT_EQ(written.find("Icon="), written.rfind("Icon=")) << "the icon follows the executable in its one line";
}

// The path holds each character startup_command escapes, plus spaces and UTF-8 bytes, which pass
// unchanged. Backslashes are doubled once more in the file; reading undoes that layer, so the
// stored command equals the built one.
TEST_F(AutostartTest, AwkwardPathsRoundTrip) {
  const std::filesystem::path exe = "/opt/a \"b\" $c `d` \\e 100%/m\xC3\xB3rvik \xF0\x9F\x98\x80";
  const Autostart autostart{"Morvik", exe};
  ASSERT_TRUE(autostart_enable(autostart));
  EXPECT_EQ(get_startup_command("Morvik"), startup_command(exe));
  EXPECT_EQ(startup_command(exe),
            "\"/opt/a \\\"b\\\" \\$c \\`d\\` \\\\e 100%%/m\xC3\xB3rvik \xF0\x9F\x98\x80\" --na-bandeja");
  // Written once more unchanged: refresh finds nothing to do.
  const auto before = test::read_file(entry());
  ASSERT_TRUE(autostart_refresh(autostart));
  EXPECT_EQ(test::read_file(entry()), before);
}

TEST_F(AutostartTest, FollowsXdgConfigHome) {
  test::TempDir config;
  env_.set("XDG_CONFIG_HOME", config.path().string());
  ASSERT_TRUE(set_startup_command("Morvik", "cmd"));
  EXPECT_TRUE(std::filesystem::exists(config / "autostart/Morvik.desktop"));
  // With both variables unset no folder is known: reading gives nothing and writing fails.
  env_.unset("HOME");
  env_.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(get_startup_command("Morvik"), std::nullopt);
  EXPECT_FALSE(set_startup_command("Morvik", "cmd"));
}

TEST_F(AutostartTest, WriteAndRemovalFailuresGiveTheSystemsError) {
  const Autostart autostart{"Morvik", "/opt/morvik"};
  // The folder's place is taken by a file: nothing can be written.
  test::write_file(home_ / ".config/autostart", "x");
  // read_entry cannot open anything below a plain file, so a new entry is tried, and
  // create_directories reports the error before a temporary file is made.
  const auto written = autostart_enable(autostart);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().texto, "Not a directory (os error 20)");

  // An entry that is a folder with something in it cannot be unlinked.
  std::filesystem::remove(home_ / ".config/autostart");
  test::write_file(entry() / "inner", "x");
  const auto removed = autostart_disable(autostart);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().texto, "Is a directory (os error 21)");
}

TEST_F(AutostartTest, OpeningTheStartupFolderMakesItAndHandsItToTheOpener) {
  const auto log = home_ / "xdg-open.args";
  // PATH holds just the fake program's folder, so no other xdg-open can be found.
  env_.set("PATH", std::filesystem::path(test::fake_program("xdg-open/xdg-open")).parent_path().string());
  env_.set("FAKE_XDG_OPEN_LOG", log.string());
  // The opener's exit status says nothing about the folder being shown.
  env_.set("FAKE_XDG_OPEN_CODE", "3");
  ASSERT_TRUE(open_startup_folder());
  EXPECT_TRUE(std::filesystem::is_directory(home_ / ".config/autostart"));
  // Polled, since open_startup_folder may return before the opener has written its log.
  EXPECT_TRUE(test::wait_until([&] { return test::read_file(log) == (home_ / ".config/autostart").string() + "\n"; }));

  // The folder is there by now, so what fails is starting the opener.
  env_.set("PATH", (home_ / "nowhere").string());
  const auto opened = open_startup_folder();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().texto, "No such file or directory");
}

}  // namespace
}  // namespace morvik::plataforma
