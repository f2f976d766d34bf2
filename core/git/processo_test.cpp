#include "core/git/processo.hpp"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::git {
namespace {

TEST(RunCaptured, InputIsEmptySoAReaderOfStdinEndsAtOnce) {
  const auto output = run_captured({"cat"});
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->status, 0);
  EXPECT_EQ(output->out, "");
}

// Started from a folder holding a program of the same name, with "." on the
// user's PATH, the runner still finds the real one.
TEST(RunCaptured, ARelativeSearchFolderNamesNoFileOfOurFolder) {
  test::TempDir folder;
  test::write_script(folder / "cat", "echo rogue");
  test::EnvGuard env;
  env.set("PATH", std::string(".:") + std::getenv("PATH"));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const auto output = run_captured({"cat"});
  std::filesystem::current_path(previous);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->out, "");
}

// Each stream gets far more than a pipe holds, one after the other in both
// orders: a runner that reads one stream to its end first would hang here.
TEST(RunCaptured, DrainsBothStreamsTogether) {
  const char* scripts[] = {
      "head -c 3000000 /dev/zero | tr '\\0' o; head -c 2000000 /dev/zero | tr '\\0' e >&2",
      "head -c 2000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | tr '\\0' o",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    const auto output = run_captured({"sh", "-c", script});
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->out, std::string(3000000, 'o'));
    EXPECT_EQ(output->err, std::string(2000000, 'e'));
  }
}

TEST(RunCaptured, ExitStatusAndSignal) {
  const struct {
    const char* script;
    int status;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto output = run_captured({"sh", "-c", c.script});
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->status, c.status);
  }
}

TEST(RunCaptured, ArgumentsReachTheChildUnsplit) {
  const auto output = run_captured({"printf", "[%s]", "a b", "$HOME", "*", "", "'q'"});
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->out, "[a b][$HOME][*][]['q']");
}

TEST(RunCaptured, OverridesReplaceOrAddVariables) {
  test::EnvGuard env;
  env.set("MORVIK_TEST_KEPT", "kept");
  env.set("MORVIK_TEST_REPLACED", "old");
  const auto output =
      run_captured({"sh", "-c",
                    "printf '%s|%s|%s' \"$MORVIK_TEST_KEPT\" \"$MORVIK_TEST_REPLACED\" \"$MORVIK_TEST_ADDED\"; "
                    "env | grep -c '^MORVIK_TEST_REPLACED='"},
                   {{"MORVIK_TEST_REPLACED", "new"}, {"MORVIK_TEST_ADDED", "added"}});
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->out, "kept|new|added1\n");
}

// A child that overstays its bound goes, and so does what it started: a
// pool thread waiting on it is free again, and nothing is left running.
TEST(RunCaptured, AChildPastItsBoundIsKilledWithItsGroup) {
  test::TempDir folder;
  const auto pid_file = folder / "neto";
  const auto output = run_captured({"sh", "-c", "sleep 1000 & echo $! > '" + pid_file.string() + "'; wait"}, {},
                                   nullptr, std::chrono::milliseconds(300));
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().tipo, Erro::Tipo::cortado);
  std::ifstream read(pid_file);
  pid_t grandchild = 0;
  ASSERT_TRUE(read >> grandchild);
  // Reaped by whoever took it over once killed: gone, or a zombie meanwhile.
  const auto gone = [&] {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!gone() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(gone()) << "o processo " << grandchild << " que o filho começou ficou rodando";
}

TEST(RunCaptured, AProgramNotOnPathGivesTheSystemError) {
  const auto output = run_captured({"morvik-no-such-program"});
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().tipo, Erro::Tipo::nao_encontrado);
}

}  // namespace
}  // namespace morvik::git
