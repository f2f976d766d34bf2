#include "core/plataforma/caminho_do_login.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/plataforma/ambiente.hpp"
#include "tests/support/env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::plataforma {
namespace {

using namespace std::chrono_literals;

// The login shell's last step: the command it was asked to run.
constexpr const char* kRunsTheCommand = "[ \"$1\" = -l ] && [ \"$2\" = -c ] || exit 9\nexec /bin/sh -c \"$3\"";

// A login shell of the test's own, named by SHELL, with our PATH one folder
// of the test's.
class LoginShell : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("PATH", own().string()); }

  void shell(const std::string& script) {
    test::write_script(dir_ / "shell", script);
    env_.set("SHELL", (dir_ / "shell").string());
  }
  std::filesystem::path own() const { return dir_ / "own"; }

  test::TempDir dir_;
  test::EnvGuard env_;
};

TEST_F(LoginShell, AProgramInstalledLaterInAFolderOnlyTheLoginPathNamesIsFound) {
  const auto late = dir_ / "late-bin";
  shell("echo 'Welcome back'\nPATH='" + late.string() + ":" + own().string() + "/'\nexport PATH\n" + kRunsTheCommand);
  EXPECT_EQ(refresh_path_from_registry(), own().string() + ":" + late.string());
  EXPECT_EQ(find_program("tool"), std::nullopt);

  test::write_script(late / "tool", "exit 0");
  EXPECT_EQ(find_program("tool"), late / "tool");
}

TEST_F(LoginShell, AShellWithoutAnAnswerLeavesOurOwnPath) {
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"prints something else", "echo '/usr/bin:/bin'"},
      {"fails after answering", "/bin/sh -c \"$3\"\nexit 1"},
      {"answer cut short", "printf '<morvik-path>/usr/bin'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::write_script(dir / "shell", c.script);
    env_.set("SHELL", (dir / "shell").string());
    EXPECT_EQ(login_shell_path(), "");
    EXPECT_EQ(refresh_path_from_registry(), own().string());
  }
}

TEST_F(LoginShell, AShellThatHangsIsKilledWithItsChildrenWithinTheBound) {
  const auto pid_file = dir_ / "child.pid";
  shell("/bin/sleep 30 &\necho $! > '" + pid_file.string() + "'\n/bin/sleep 30");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(refresh_path_from_registry(), own().string());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 3s);
  EXPECT_LT(took, 20s) << "the shell outlived its bound";
  const int child = std::stoi(test::read_file(pid_file));
  EXPECT_TRUE(test::wait_until([&] { return !test::process_running(child); }));

  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(refresh_path_from_registry(), own().string());
  EXPECT_LT(std::chrono::steady_clock::now() - again, 500ms) << "the failure is remembered";
}

TEST_F(LoginShell, TheAnswerIsReusedUntilTheHomeOrOurPathChanges) {
  const auto log = dir_ / "runs";
  shell("echo run >> '" + log.string() + "'\nPATH=/login\nexport PATH\n" + kRunsTheCommand);
  EXPECT_EQ(login_shell_path(), "/login");
  EXPECT_EQ(login_shell_path(), "/login");
  EXPECT_EQ(test::read_file(log), "run\n");

  env_.set("HOME", dir_.path().string());
  EXPECT_EQ(login_shell_path(), "/login");
  EXPECT_EQ(test::read_file(log), "run\nrun\n");

  env_.set("PATH", "/elsewhere");
  EXPECT_EQ(login_shell_path(), "/login");
  EXPECT_EQ(test::read_file(log), "run\nrun\nrun\n");
}

}  // namespace
}  // namespace morvik::plataforma
