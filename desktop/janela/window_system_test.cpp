#include "desktop/janela/window_system.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "core/plataforma/ambiente.hpp"
#include "tests/support/env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::janela {
namespace {

// A window's thread looks programs up while the user's profile is still
// being read (it sleeps first): it gets what is known now, not a wait, and
// the answer once the shell gave it.
TEST(UiThread, LooksProgramsUpWithoutWaitingForTheLoginShell) {
  test::TempDir home;
  test::EnvGuard env;
  env.set("HOME", home.path().string());
  env.set("PATH", "/usr/bin:/bin");
  env.set("SHELL", "/bin/bash");
  const auto bin = home / "slow-bin";
  const auto read = home / "profile-read";
  test::write_script(bin / "claude", "exit 0");
  test::write_file(home / ".bash_profile",
                   "/bin/sleep 2\nPATH=\"" + bin.string() + ":$PATH\"\n: > '" + read.string() + "'\n");

  std::optional<std::filesystem::path> while_reading;
  bool profile_was_read = true;
  std::thread window([&] {
    const UiThreadGuard ui;
    while_reading = plataforma::find_program("claude");
    profile_was_read = std::filesystem::exists(read);
  });
  window.join();
  EXPECT_EQ(while_reading, std::nullopt);
  EXPECT_FALSE(profile_was_read) << "the window's thread waited for the login shell";

  EXPECT_TRUE(test::wait_until([&] {
    std::optional<std::filesystem::path> found;
    std::thread again([&] {
      const UiThreadGuard ui;
      found = plataforma::find_program("claude");
    });
    again.join();
    return found == bin / "claude";
  }));
}

}  // namespace
}  // namespace morvik::janela
