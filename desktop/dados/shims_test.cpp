/*
 * Checks the launcher texts against literal expectations, then writes them to temporary folders
 * and looks at mode, modification time and content. Two tests go further and run the sh launcher
 * as a process, since that is what proves the quoting works in a real shell.
 */
#include "desktop/dados/shims.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::dados {
namespace {

// One path holds a single quote and the other a percent sign, the characters that the sh and cmd
// texts have to escape.
TEST(Shims, GoldenTextsWithQuoting) {
  EXPECT_EQ(shell_shim_text("/opt/it's here/morvik"), "#!/bin/sh\nexec '/opt/it'\\''s here/morvik' --zd-cli \"$@\"\n");
  EXPECT_EQ(cmd_shim_text("/opt/100%/morvik"),
            "@echo off\r\n"
            "if not defined MORVIK_EXE goto embutido\r\n"
            "\"%MORVIK_EXE%\" --zd-cli %*\r\n"
            "exit /b %errorlevel%\r\n"
            ":embutido\r\n"
            "\"/opt/100%%/morvik\" --zd-cli %*\r\n"
            "exit /b %errorlevel%\r\n");
}

TEST(Shims, WrittenOnceExecutableAndRewrittenWhenTheExecutableMoves) {
  test::TempDir data;
  const auto bin = write_cli_shims(data.path(), "/opt/a/morvik");
  ASSERT_TRUE(bin) << bin.error().texto;
  EXPECT_EQ(*bin, data / "bin");
  struct stat st {};
  ASSERT_EQ(stat((*bin / "morvik").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Sets both files back to second 1000 of the epoch, so a rewrite would show as a different time
  // without the test having to sleep.
  const struct timespec old[2] = {{1000, 0}, {1000, 0}};
  for (const char* name : {"morvik", "morvik.cmd"}) utimensat(AT_FDCWD, (*bin / name).c_str(), old, 0);
  ASSERT_TRUE(write_cli_shims(data.path(), "/opt/a/morvik"));
  for (const char* name : {"morvik", "morvik.cmd"}) {
    ASSERT_EQ(stat((*bin / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000) << name << " was rewritten";
  }

  // A changed path changes both texts, so this call has to replace both files.
  ASSERT_TRUE(write_cli_shims(data.path(), "/opt/b/morvik"));
  EXPECT_EQ(test::read_file(*bin / "morvik"), shell_shim_text("/opt/b/morvik"));
  EXPECT_EQ(test::read_file(*bin / "morvik.cmd"), cmd_shim_text("/opt/b/morvik"));
}

TEST(Shims, ShellShimPassesEveryArgumentToTheExecutable) {
  test::TempDir data;
  const auto fake = data / "fake exe";
  test::write_file(fake, "#!/bin/sh\nprintf '[%s]' \"$@\"\n");
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  const auto bin = write_cli_shims(data.path(), fake);
  ASSERT_TRUE(bin);
  const auto result = test::run_process({(*bin / "morvik").string(), "quadro", "a b", ""});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "[--zd-cli][quadro][a b][]");
}

// The shim over the real executable, from a folder whose name is no UTF-8.
TEST(Shims, ArgumentsAndTheExecutablesPathReachTheCommandByteForByte) {
  test::TempDir data;
  const auto folder = data / "caf\xe9";
  std::filesystem::create_directories(folder);
  const auto exe = folder / "morvik";
  std::filesystem::create_symlink(test::morvik_exe(), exe);
  const auto bin = write_cli_shims(data.path(), exe);
  ASSERT_TRUE(bin);
  // printf repeats its format for each remaining argument, hence one "|" after each. The bytes
  // \xe9 and \xff are not valid UTF-8 here, so any conversion on the way would change the output.
  const auto result =
      test::run_process({(*bin / "morvik").string(), "vez", "db", "--", "printf", "%s|", "caf\xe9", "\xff"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "caf\xe9|\xff|");
}

// A plain file named bin makes the folder step fail, before either launcher is written.
TEST(Shims, BlockedBinFolderFailsWithoutWriting) {
  test::TempDir data;
  test::write_file(data / "bin", "in the way");
  EXPECT_FALSE(write_cli_shims(data.path(), "/opt/a/morvik"));
  EXPECT_EQ(test::read_file(data / "bin"), "in the way");
}

}  // namespace
}  // namespace morvik::dados
