/*
 * Sets the environment variables and compares the folders derived from them, then checks the path
 * of the running program. The folders need not exist, as the functions only build paths.
 */
#include "core/plataforma/pastas.hpp"

#include <gtest/gtest.h>

#include "tests/support/env.hpp"

namespace morvik::plataforma {
namespace {

TEST(Pastas, DataFolderFollowsXdgConfigHomeThenHome) {
  const struct {
    const char* name;
    const char* home;
    const char* xdg;
    // Empty when neither variable offers a base folder; a null `home` or `xdg` stands for a
    // variable that is unset.
    std::optional<std::filesystem::path> expected;
  } cases[] = {
      {"xdg wins", "/h", "/x", "/x/com.morvik.app"},
      {"relative xdg is ignored", "/h", "rel", "/h/.config/com.morvik.app"},
      {"home only", "/h", nullptr, "/h/.config/com.morvik.app"},
      {"neither", nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::EnvGuard env;
    env.set_or_unset("HOME", c.home);
    env.set_or_unset("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(pasta_de_dados(), c.expected);
  }
}

TEST(Pastas, LocalDataFolder) {
  test::EnvGuard env;
  env.set("HOME", "/h");
  env.unset("XDG_DATA_HOME");
  EXPECT_EQ(local_app_data_dir(), std::filesystem::path("/h/.local/share"));
  // HOME is still set here, so this shows that XDG_DATA_HOME goes before it.
  env.set("XDG_DATA_HOME", "/d");
  EXPECT_EQ(local_app_data_dir(), std::filesystem::path("/d"));
}

TEST(Pastas, RunningExecutableIsThisTestProgram) {
  const auto exe = running_executable();
  ASSERT_TRUE(exe);
  // Tied to the test binary's file name: renaming that program breaks this check.
  EXPECT_EQ(exe->filename(), "plataforma_tests");
  EXPECT_TRUE(exe->is_absolute());
}

}  // namespace
}  // namespace morvik::plataforma
