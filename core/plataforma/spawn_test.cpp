/*
 * Tests for `spawn_process`, run against real programs and checked from outside: through /proc,
 * files the child writes, pipes and exit codes. Each test fills a `SpawnRequest`, asserts that a
 * pid came back before using it, and then observes the child. Children that would sleep for
 * minutes are killed and reaped by the test itself, except where their death is the thing under
 * test. Descriptors lent to a request stay the test's own and are closed once the call returns.
 */
#include "core/plataforma/spawn.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::plataforma {
namespace {

// Zero means the field was not read, since no ordinary process has group or session 0.
struct Ids {
  pid_t group = 0;
  pid_t session = 0;
};

// Reads the group and session from /proc/<pid>/stat. The command name there stands in parentheses
// and may itself hold spaces or parentheses, so parsing starts two characters after the last ')'.
// For "42 (sleep) S 7 42 42 ..." that leaves "S 7 42 42 ...", giving group 42 and session 42. The
// pid must not have been reaped yet, or there is no entry to parse.
Ids ids_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string state, ppid;
  Ids ids;
  fields >> state >> ppid >> ids.group >> ids.session;
  return ids;
}

// A session takes the pid of its leader as its id, so a session equal to the child's pid shows
// that the child leads it.
TEST(Spawn, NewSessionMakesTheChildItsLeader) {
  SpawnRequest request;
  request.program = "sleep";
  request.args = {"300"};
  request.new_session = true;
  const auto pid = spawn_process(request);
  ASSERT_TRUE(pid) << pid.error().texto;
  EXPECT_EQ(ids_of(*pid).session, *pid);
  kill(*pid, SIGKILL);
  // With SIGKILL being 9, the expected code is 128 + 9 = 137. This wait also reaps the child.
  EXPECT_EQ(wait_for_exit(*pid), 128 + SIGKILL);
}

// A folder checked and opened beforehand is where the child starts, even
// once a link to elsewhere has taken its path.
TEST(Spawn, AChildStartsInTheFolderItsDescriptorHoldsWhateverItsPathNamesByThen) {
  const test::TempDir dir;
  const auto checked = dir.path() / "checked";
  const auto elsewhere = dir.path() / "elsewhere";
  std::filesystem::create_directories(checked);
  std::filesystem::create_directories(elsewhere);
  // The descriptor refers to the folder itself, not to its name, so it keeps pointing there
  // through the rename below.
  const int fd = open(checked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::filesystem::rename(checked, dir.path() / "moved");
  // The old path now leads to `elsewhere`; a child that entered by path would leave its file
  // there.
  std::filesystem::create_directory_symlink(elsewhere, checked);

  SpawnRequest request;
  request.program = "/bin/sh";
  // The redirection creates an empty file by a relative name, which marks whichever folder the
  // child started in.
  request.args = {"-c", ": > started-here"};
  // Both are set on purpose: `cwd` now resolves to the wrong folder and `cwd_fd` to the right one,
  // so the test shows which of them decides.
  request.cwd = checked;
  request.cwd_fd = fd;
  const auto pid = spawn_process(request);
  close(fd);
  ASSERT_TRUE(pid) << pid.error().texto;
  EXPECT_EQ(wait_for_exit(*pid), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "moved" / "started-here"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "started-here"));
}

// printenv shows the environment as given, where a shell would put its own
// idea of the folder in place of a wrong PWD.
TEST(Spawn, AChildToldItsFolderIsToldThePathItStartsIn) {
  const test::TempDir dir;
  const auto folder = dir.path() / "projeto";
  std::filesystem::create_directories(folder);
  // The first case gives no PWD and expects the start folder's path, the second expects the
  // caller's own PWD to survive a change of folder, and the third has no folder at all, so the
  // given PWD passes through.
  const struct {
    const char* name;
    std::filesystem::path cwd;
    EnvPairs env;
    std::string seen;
  } cases[] = {
      {"started in another folder", folder, {}, folder.native()},
      {"a PWD the caller gives is kept", folder, {{"PWD", "/dado"}}, "/dado"},
      {"started in ours, ours", {}, {{"PWD", "/nosso"}}, "/nosso"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = dir.path() / "pwd";
    // All cases write to the same file, so O_TRUNC is needed to keep one case from reading what
    // the previous one printed.
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    SpawnRequest request;
    request.program = "printenv";
    request.args = {"PWD"};
    request.cwd = c.cwd;
    request.env = c.env;
    request.stdout_fd = fd;
    const auto pid = spawn_process(request);
    close(fd);
    ASSERT_TRUE(pid) << pid.error().texto;
    // Waiting comes before reading, so the output is complete by the time the file is opened.
    EXPECT_EQ(wait_for_exit(*pid), 0);
    std::ifstream in(out);
    std::string seen;
    // `getline` drops the newline that printenv adds after the value.
    std::getline(in, seen);
    EXPECT_EQ(seen, c.seen);
  }
}

// Exec failures come back from `spawn_process` itself as a typed error, so there is no child to
// wait for. "/" does exist, but executing a folder is refused for lack of permission, hence
// `recusado` and not `nao_encontrado`.
TEST(Spawn, AMissingProgramIsNotFoundWhetherLookedUpOrNamedByPath) {
  struct Case {
    const char* name;
    std::filesystem::path program;
    Erro::Tipo tipo;
  };
  const Case cases[] = {
      {"looked up in PATH", "morvik-no-such-program", Erro::Tipo::nao_encontrado},
      {"named by its path", "/nonexistent/morvik-no-such-program", Erro::Tipo::nao_encontrado},
      {"a folder is no program", "/", Erro::Tipo::recusado},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpawnRequest request;
    request.program = c.program;
    const auto pid = spawn_process(request);
    ASSERT_FALSE(pid);
    EXPECT_EQ(pid.error().tipo, c.tipo) << pid.error().texto;
  }
}

TEST(Spawn, ChildMarkedToDieWithItsParentDoesSo) {
  // A helper process spawns the child and ends; the child must follow it.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t helper = fork();
  if (helper == 0) {
    SpawnRequest request;
    request.program = "sleep";
    request.args = {"300"};
    request.die_with_parent = true;
    const auto pid = spawn_process(request);
    // A failed spawn is reported as -1, which the parent's check for a positive pid turns into a
    // test failure.
    const pid_t child = pid ? *pid : -1;
    ssize_t ignored = write(report[1], &child, sizeof child);
    (void)ignored;
    // `_exit` ends the forked copy at once, without running the test program's exit handlers or
    // flushing its copied output buffers a second time. It is also the parent's death that the
    // child must follow.
    _exit(0);
  }
  // Our copy of the write end would otherwise keep the pipe open and hold back an end of file from
  // the read below.
  close(report[1]);
  pid_t child = -1;
  ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(report[0]);
  ASSERT_GT(child, 0);
  waitpid(helper, nullptr, 0);
  // The child is the helper's, not ours, so it cannot be waited for here. Its end is polled for
  // instead, as the signal may take effect a little after the helper is gone.
  EXPECT_TRUE(test::wait_until([&] { return !test::process_running(child); }));
}

// A child given a group of our session joins it, as a command joins the
// terminal's foreground group its caller stays in, and keeps our session.
TEST(Spawn, AChildJoinsTheProcessGroupItIsGiven) {
  SpawnRequest leader;
  leader.program = "sleep";
  leader.args = {"300"};
  leader.new_process_group = true;
  const auto group = spawn_process(leader);
  ASSERT_TRUE(group) << group.error().texto;
  SpawnRequest member;
  member.program = "sleep";
  member.args = {"300"};
  // The leader's pid is also its group's id. The leader is still sleeping and unreaped here, so
  // the group exists when the second child joins.
  member.process_group = *group;
  const auto joined = spawn_process(member);
  ASSERT_TRUE(joined) << joined.error().texto;
  EXPECT_EQ(ids_of(*joined).group, *group);
  EXPECT_EQ(ids_of(*joined).session, getsid(0));
  // Signalling comes only after the ids are read, since /proc has no entry for a reaped child.
  for (const pid_t pid : {*joined, *group}) {
    kill(pid, SIGKILL);
    wait_for_exit(pid);
  }
}

// The shell blocks in `read` until its stdin reaches end of file, which lets the test decide when
// it ends: `try_wait` is asked once while it must be running and again after the pipe is closed.
TEST(Spawn, TryWaitAnswersOnlyOnceTheChildEnded) {
  SpawnRequest request;
  request.program = "sh";
  request.args = {"-c", "read line; exit 4"};
  int input[2];
  // O_CLOEXEC keeps the write end out of the child. If the shell inherited it, its own copy would
  // hold the pipe open and `read` would never see the end.
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  request.stdin_fd = input[0];
  const auto pid = spawn_process(request);
  close(input[0]);
  ASSERT_TRUE(pid) << pid.error().texto;
  EXPECT_EQ(try_wait(*pid), std::nullopt);
  close(input[1]);
  std::optional<int> code;
  // The code is stored inside the condition, so the answer that ends the polling is the one
  // checked, with no second call for the same child.
  EXPECT_TRUE(test::wait_until([&] { return (code = try_wait(*pid)).has_value(); }));
  EXPECT_EQ(code, 4);
}

}  // namespace
}  // namespace morvik::plataforma
