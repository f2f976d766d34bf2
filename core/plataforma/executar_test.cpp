/*
 * Runs real programs, mostly small shell scripts, and checks what run_program hands back: output,
 * exit codes and start failures. Other cases look at what the child inherits, namely environment,
 * folder, search path, descriptors and signal state. Several of them first change this process's
 * own state, because that is what would leak into the child.
 */
#include "core/plataforma/executar.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "core/base/unique_fd.hpp"
#include "core/plataforma/ambiente.hpp"
#include "tests/support/env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::plataforma {
namespace {

TEST(RunProgram, DrainsBothStreamsAtOnce) {
  // Each stream gets far more than a pipe holds, alternating: reading one
  // stream to its end before the other would stall both sides.
  const auto run = run_program("sh", {"-c",
                                      "i=0; while [ $i -lt 200 ]; do "
                                      "printf '%01000d\\n' $i; printf '%01000d\\n' $i >&2; i=$((i+1)); done; exit 3"});
  ASSERT_TRUE(run) << run.error().texto;
  EXPECT_EQ(run->exit_code, 3);
  // Each line is 1000 zero-padded digits and a newline, so 200 lines make 200200 bytes per stream.
  EXPECT_EQ(run->out.size(), 200u * 1001u);
  EXPECT_EQ(run->err.size(), 200u * 1001u);
}

TEST(RunProgram, PassesInputEnvironmentAndFolder) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("MORVIK_KEPT", "kept");
  env.set("MORVIK_GONE", "gone");
  RunOptions options;
  options.cwd = dir.path();
  // The name is given twice on purpose: the later value, "a b", must win.
  options.env = {{"MORVIK_SET", "first"}, {"MORVIK_SET", "a b"}};
  options.env_remove = {"MORVIK_GONE"};
  // Larger than a default Linux pipe, so the input cannot go out in a single write; wc must still
  // count 200000 + 1 bytes.
  options.input = std::string(200000, 'x') + "\n";
  // After the script, sh takes the next argument as $0 and the one after it as $1. The form
  // ${MORVIK_GONE-unset} prints "unset" only for a variable that is absent, so an empty one would
  // be noticed.
  const auto run =
      run_program("sh",
                  {"-c", "wc -c; pwd; echo \"$MORVIK_SET|$MORVIK_KEPT|${MORVIK_GONE-unset}\"; printf '%s' \"$1\"", "sh",
                   "arg with 'quotes' and $dollars"},
                  options);
  ASSERT_TRUE(run) << run.error().texto;
  EXPECT_EQ(run->out, "200001\n" + dir.path().string() + "\na b|kept|unset\narg with 'quotes' and $dollars");
}

// A program started inside a project with "." or "bin" on the user's PATH:
// neither it nor what it runs by name picks the project's own file.
TEST(RunProgram, RelativeSearchFoldersNameNoProjectFile) {
  test::TempDir project;
  for (const char* rogue : {"sh", "bin/sh", "date", "bin/date"}) test::write_script(project / rogue, "echo rogue");
  test::EnvGuard env;
  // The relative folders come first, so a search that honoured them from the project folder would
  // find the rogue scripts before the system's programs.
  env.set("PATH", std::string(".:bin:") + std::getenv("PATH"));
  RunOptions options;
  options.cwd = project.path();
  const auto run = run_program("sh", {"-c", "date +%Y >/dev/null && echo \"$PATH\""}, options);
  ASSERT_TRUE(run) << run.error().texto;
  EXPECT_EQ(run->out.find("rogue"), std::string::npos) << run->out;
  EXPECT_EQ(run->out, absolute_search_path(std::getenv("PATH")) + "\n");
}

TEST(RunProgram, ReportsSignalsAndStartFailures) {
  const auto killed = run_program("sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed);
  // The shell kills itself with signal 9, which is reported as 128 + 9 = 137.
  EXPECT_EQ(killed->exit_code, 128 + SIGKILL);

  const auto missing = run_program("morvik-no-such-program", {});
  ASSERT_FALSE(missing);
  // This text and the one below are the system's messages for ENOENT and EACCES, so the reason has
  // to travel from the failed start back to the caller.
  EXPECT_EQ(missing.error().texto, "No such file or directory");

  test::TempDir dir;
  test::write_file(dir / "not-executable", "echo hi");
  const auto refused = run_program(dir / "not-executable", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texto, "Permission denied");

  RunOptions bad_folder;
  bad_folder.cwd = dir / "absent";
  EXPECT_FALSE(run_program("true", {}, bad_folder));
}

TEST(RunProgram, ReturnsWhenTheProgramEndsEvenIfItsChildHoldsThePipes) {
  // The background sleep inherits stdout and stderr, so neither pipe reaches end of file for 300
  // seconds; only noticing the shell's own exit lets the call return sooner. The echoed pid lets
  // the test find the sleep and end it.
  const auto run = run_program("sh", {"-c", "sleep 300 & echo $!"});
  ASSERT_TRUE(run) << run.error().texto;
  const int background = std::stoi(run->out);
  EXPECT_TRUE(test::process_running(background));
  kill(background, SIGKILL);
}

TEST(RunProgram, ChildSeesOnlyTheStandardStreams) {
  // Such a descriptor survives exec unless the spawn closes it, and would then show up as an extra
  // line in the listing.
  const UniqueFd leaked(open("/dev/null", O_RDONLY));  // deliberately without O_CLOEXEC
  ASSERT_TRUE(leaked.valid());
  const auto run = run_program("sh", {"-c", "ls /proc/self/fd"});
  ASSERT_TRUE(run) << run.error().texto;
  // 0, 1, 2 and the folder ls itself reads.
  EXPECT_EQ(run->out, "0\n1\n2\n3\n");
}

TEST(RunProgram, ChildStartsWithNoSignalIgnoredOrBlocked) {
  // Ignored signals survive exec: a child that inherits SIGPIPE ignored does
  // not end when the reader of its pipe goes away.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGPIPE, &ignore, &previous);
  // grep is started directly, so /proc/self is the spawned program itself. run_program blocks
  // SIGPIPE on its own thread around the spawn, so the zero SigBlk also shows that this mask is
  // not passed on.
  const auto run = run_program("grep", {"-E", "^Sig(Ign|Blk)", "/proc/self/status"});
  // The disposition belongs to the whole process, so it is put back before an assertion can leave
  // the test.
  sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_TRUE(run) << run.error().texto;
  EXPECT_EQ(run->out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(ExitStatusText, DecimalOrHexWithTheHighBit) {
  EXPECT_EQ(exit_status_text(0), "exit code: 0");
  EXPECT_EQ(exit_status_text(137), "exit code: 137");
  // The cast makes the value a negative int; the text must show the same 32 bits in hex.
  EXPECT_EQ(exit_status_text(static_cast<int>(0xC000013AU)), "exit code: 0xc000013a");
}

}  // namespace
}  // namespace morvik::plataforma
