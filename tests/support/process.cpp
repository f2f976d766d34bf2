/*
 * Runs and watches child processes for the tests. run_process feeds a child's input from a thread
 * while it polls both outputs, then reaps it; spawn_reading_line returns as soon as the first line
 * arrives and leaves the child to end_process. The process queries read /proc, and wait_until
 * polls a condition against a deadline.
 */
#include "tests/support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace morvik::test {
namespace {

void close_pair(int fds[2]) {
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  // A child that closes its input early must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the child except the copies made by dup2. If the
  // child inherited the write end of its own input, it would not see that input end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The strings are all stored before pointers to them are taken, since a growing vector would
  // move them.
  std::vector<std::string> env_storage;
  std::vector<char*> env;
  char** envp = environ;
  if (options.env) {
    for (const auto& [k, v] : *options.env) env_storage.push_back(k + "=" + v);
    for (auto& e : env_storage) env.push_back(e.data());
    env.push_back(nullptr);
    envp = env.data();
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it held a write end of an output pipe, the read
  // loop below would not see the end of the stream.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in[0] = out[1] = err[1] = -1;
  // posix_spawn returns the error number itself, so strerror gets rc and not errno.
  if (rc != 0) {
    close_pair(in);
    close_pair(out);
    close_pair(err);
    throw std::runtime_error(std::string("posix_spawn failed: ") + std::strerror(rc));
  }

  // Writing needs its own thread: a child that fills its output pipe before reading its input
  // would otherwise block, with the parent stuck in write.
  std::thread writer([fd = in[1], text = options.stdin_text] {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Ends the writing quietly when the child has closed its input; that is not an error for the
      // run.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });

  RunResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors and gives them zero revents, which is how a finished
      // stream stays in the array unused.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[8192];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  writer.join();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with status 3 gives 3, and a death by SIGKILL, signal 9, gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

namespace {

struct ProcState {
  char state = '?';
  int ppid = 0;
};

std::optional<ProcState> read_proc_state(int pid) {
  // Plain reads: a stream would throw when the process ends mid-read.
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n <= 0) return std::nullopt;
  const std::string text(buffer, static_cast<std::size_t>(n));
  // The program name sits in parentheses and may itself hold spaces or ')', so the last ')' is the
  // one to count from. In "42 (a) b) S 7", the state S is two characters after it and the parent
  // pid 7 starts four after it.
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 4 >= text.size()) return std::nullopt;
  ProcState state;
  state.state = text[close + 2];
  state.ppid = std::atoi(text.c_str() + close + 4);
  return state;
}

}  // namespace

bool process_running(int pid) {
  const auto state = read_proc_state(pid);
  return state && state->state != 'Z' && state->state != 'X';
}

// Takes one snapshot of the parent links and walks it breadth first. With 11 under 10 and 12 under
// 11, asking for 10 grows the list to 10, 11, 12 and returns 11, 12. A process whose parent has
// ended is linked to its new parent, so it may be missed.
std::vector<int> descendant_pids(int pid) {
  std::vector<std::pair<int, int>> links;  // (pid, ppid)
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int child = std::stoi(name);
    if (const auto state = read_proc_state(child); state && state->state != 'Z') links.emplace_back(child, state->ppid);
  }
  std::vector<int> found{pid};
  // An index is used because push_back inside the loop can invalidate iterators.
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const auto& [child, parent] : links) {
      if (parent == found[i]) found.push_back(child);
    }
  }
  found.erase(found.begin());
  return found;
}

std::string morvik_exe() {
  // An empty variable counts as unset.
  if (const char* exe = std::getenv("MORVIK_TEST_EXE"); exe && *exe) return exe;
  return std::string(MORVIK_BINARY_DIR) + "/morvik";
}

std::string built_program(const std::string& name) { return std::string(MORVIK_BINARY_DIR) + "/" + name; }

// Appends to `line` without clearing it, so pass an empty string. The wait has no time limit: it
// ends at a newline or when the output closes.
int spawn_reading_line(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                       std::string& line, bool quiet) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The extra entries go first because the C library's getenv returns the first match, which lets
  // them win over inherited ones.
  std::vector<std::string> env_storage = extra_env;
  for (char** e = environ; *e != nullptr; ++e) env_storage.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : env_storage) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error(argv[0] + ": " + std::strerror(rc));
  }
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  // With the read end closed, later writes by the child to this pipe fail with SIGPIPE or EPIPE.
  close(out[0]);
  return pid;
}

void end_process(int& pid) {
  // Besides making a second call harmless, this keeps kill from getting 0 or -1, which would
  // signal a whole group or every process it may reach.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Blocks until the child has ended, however long it takes to act on SIGTERM.
  waitpid(pid, nullptr, 0);
  pid = -1;
}

std::string fake_program(const std::string& name) { return std::string(MORVIK_SOURCE_DIR) + "/tests/fakes/" + name; }

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    // Checks once more after the deadline, so a condition that came true during the last sleep
    // still counts; a zero timeout still tests it.
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace morvik::test
