/*
 * Starts programs with fork and execve and turns wait statuses into exit codes. The program path,
 * arguments and environment are built first; the child then sets up signals, groups, streams and
 * folder, in that order, before the exec. A close-on-exec pipe tells the parent how it went: an
 * errno when a step failed, end of file once execve has closed it. Children that must die with us
 * are forked by one lasting thread, because the kernel sends their death signal when the forking
 * thread ends, not the process.
 */
#include "core/plataforma/spawn.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/base/ambiente_do_processo.hpp"
#include "core/base/erro_texto.hpp"
#include "core/plataforma/ambiente.hpp"

namespace morvik::plataforma {
namespace {

// Everything the child needs, built before fork: after it the child may only
// make async-signal-safe calls.
struct PreparedChild {
  std::string program;
  std::vector<std::string> argv_storage;
  // Points into argv_storage, as envp does into env_storage. Moving the struct keeps the pointers
  // valid, while a copy would still point into the original.
  std::vector<char*> argv;
  std::vector<std::string> env_storage;
  std::vector<char*> envp;
};

// Gives the PATH the child is to have, before relative folders are dropped: ours, unless
// env_remove names it, then the last one in env. A PATH both removed and set counts as set.
std::optional<std::string> child_path_variable(const SpawnRequest& request) {
  std::optional<std::string> path;
  for (std::string& entry : ambiente_do_processo()) {
    if (entry.starts_with("PATH=")) path = entry.substr(5);
  }
  for (const auto& name : request.env_remove) {
    if (name == "PATH") path.reset();
  }
  for (const auto& [name, value] : request.env) {
    if (name == "PATH") path = value;
  }
  return path;
}

Resultado<PreparedChild> prepare(const SpawnRequest& request) {
  PreparedChild child;
  const std::string& given = request.program.native();
  // A name with a slash is not searched for. If it is relative, execve resolves it after the
  // change of folder, so from the child's folder and not ours.
  if (given.find('/') != std::string::npos) {
    child.program = given;
  } else {
    const auto path = child_path_variable(request);
    auto found = which_with_pathext(given, path.value_or(""));
    if (!found) return std::unexpected(erro_de_errno(ENOENT));
    child.program = found->native();
  }
  // argv[0] stays as the caller wrote it, even when the program was found through PATH.
  child.argv_storage.push_back(given);
  child.argv_storage.insert(child.argv_storage.end(), request.args.begin(), request.args.end());
  for (auto& arg : child.argv_storage) child.argv.push_back(arg.data());
  child.argv.push_back(nullptr);

  auto replaced = [&](std::string_view name) {
    for (const auto& removed : request.env_remove) {
      if (removed == name) return true;
    }
    for (const auto& pair : request.env) {
      if (pair.first == name) return true;
    }
    return false;
  };
  for (std::string& text : ambiente_do_processo()) {
    if (!replaced(std::string_view(text).substr(0, text.find('=')))) child.env_storage.push_back(std::move(text));
  }
  for (std::size_t i = 0; i < request.env.size(); ++i) {
    const auto& [name, value] = request.env[i];
    bool set_again_later = false;
    // The last value for a name wins: from A=1 and A=2 only A=2 is passed on.
    for (std::size_t j = i + 1; j < request.env.size(); ++j) set_again_later |= request.env[j].first == name;
    if (!set_again_later) child.env_storage.push_back(name + "=" + value);
  }
  // The child finds its own programs with absolute folders only: it may
  // start inside a project, where a relative one would name the project's.
  for (auto& entry : child.env_storage) {
    if (entry.starts_with("PATH=")) entry = "PATH=" + absolute_search_path(std::string_view(entry).substr(5));
  }
  // A child started elsewhere is told where, as a shell tells its commands:
  // programs that take PWD for their folder (OpenCode opens its project
  // there) would otherwise work in ours.
  if (!request.cwd.empty() && !replaced("PWD")) {
    std::error_code error;
    const auto folder = std::filesystem::absolute(request.cwd, error).lexically_normal();
    // Our own PWD goes even when the new folder cannot be made absolute, since it would name the
    // wrong place.
    std::erase_if(child.env_storage, [](const std::string& entry) { return entry.starts_with("PWD="); });
    if (!error) child.env_storage.push_back("PWD=" + folder.native());
  }
  // Taken only now that env_storage is complete; a later push_back could move the strings and
  // leave these pointers dangling.
  for (auto& entry : child.env_storage) child.envp.push_back(entry.data());
  child.envp.push_back(nullptr);
  return child;
}

[[noreturn]] void fail_in_child(int report_fd) {
  // Read first, because write may change errno.
  const int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Runs in the forked child. Only async-signal-safe calls from here on.
[[noreturn]] void exec_child(const SpawnRequest& request, const PreparedChild& child, pid_t parent, int null_fd,
                             int report_fd) {
  // The signal mask and ignored signals survive execve, so without this the program would start
  // with ours.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) signal(sig, SIG_DFL);

  if (request.die_with_parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(report_fd);
    // The parent may have died before the signal was armed.
    if (getppid() != parent) _exit(137);
  }
  if (request.new_session && setsid() < 0) fail_in_child(report_fd);
  // A session leader already leads its own group and may not change it, so a new session skips
  // both group steps.
  if (request.new_process_group && !request.new_session && setpgid(0, 0) < 0) fail_in_child(report_fd);
  if (request.process_group > 0 && !request.new_process_group && !request.new_session &&
      setpgid(0, request.process_group) < 0) {
    fail_in_child(report_fd);
  }
  const int wanted[3] = {request.stdin_fd, request.stdout_fd, request.stderr_fd};
  // Move the sources above 2 first, so one dup2 cannot clobber a later source.
  int sources[3];
  for (int i = 0; i < 3; ++i) {
    const int source = wanted[i] < 0 ? null_fd : wanted[i];
    // With stdout_fd 2 and stderr_fd 1, direct dup2 calls would overwrite the source of stderr
    // before it is used. Copies from 3 up avoid that.
    sources[i] = fcntl(source, F_DUPFD_CLOEXEC, 3);
    if (sources[i] < 0) fail_in_child(report_fd);
  }
  for (int i = 0; i < 3; ++i) {
    // dup2 clears close-on-exec on its target, and source and target always differ here, so 0 to 2
    // stay open in the program.
    if (dup2(sources[i], i) < 0) fail_in_child(report_fd);
  }
  // Comes after setsid and the stream setup: only a session leader can take a terminal, and it has
  // to be on descriptor 0 by now.
  if (request.new_session && request.controlling_terminal && ioctl(0, TIOCSCTTY, 0) < 0) fail_in_child(report_fd);
  // Nothing we hold beyond the standard streams may leak into the child.
  syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  // Both cwd_fd and report_fd still work because the range was only marked close-on-exec, not
  // closed. cwd_fd goes before cwd when both are given.
  if (request.cwd_fd >= 0) {
    if (fchdir(request.cwd_fd) != 0) fail_in_child(report_fd);
  } else if (!request.cwd.empty() && chdir(request.cwd.c_str()) != 0) {
    fail_in_child(report_fd);
  }
  execve(child.program.c_str(), child.argv.data(), child.envp.data());
  fail_in_child(report_fd);
}

Resultado<pid_t> fork_and_exec(const SpawnRequest& request, const PreparedChild& child) {
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return std::unexpected(erro_de_errno(errno));
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    close(null_fd);
    return std::unexpected(erro_de_errno(error));
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) exec_child(request, child, parent, null_fd, report[1]);
  // Saved because the close calls below may change errno.
  const int fork_error = errno;
  // Our write end has to go before the read, or end of file would never arrive and the read would
  // hang.
  close(report[1]);
  close(null_fd);
  if (pid < 0) {
    close(report[0]);
    return std::unexpected(erro_de_errno(fork_error));
  }
  int child_error = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  // A whole int is the errno of a failed step; that child is reaped here, as the caller never
  // learns its pid. At end of file n is 0 and the pid is handed out.
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    wait_for_exit(pid);
    return std::unexpected(erro_de_errno(child_error));
  }
  return pid;
}

// Forks the children that must die with this process. The thread never ends,
// and its state is never destroyed, so it outlives every static destructor.
class LifetimeSpawner {
 public:
  static LifetimeSpawner& instance() {
    static LifetimeSpawner* spawner = new LifetimeSpawner;
    return *spawner;
  }

  Resultado<pid_t> run(const std::function<Resultado<pid_t>()>& fork_child) {
    std::mutex done_mutex;
    std::condition_variable done_cv;
    std::optional<Resultado<pid_t>> result;
    {
      std::lock_guard lock(mutex_);
      // The job refers to locals of this call, which is sound because the call does not return
      // before `result` is set.
      queue_.push_back([&] {
        auto outcome = fork_child();
        std::lock_guard done_lock(done_mutex);
        result = std::move(outcome);
        // Notified with the lock held, so the waiting caller cannot return and destroy the
        // condition variable during the call.
        done_cv.notify_one();
      });
    }
    cv_.notify_one();
    std::unique_lock done_lock(done_mutex);
    done_cv.wait(done_lock, [&] { return result.has_value(); });
    return std::move(*result);
  }

 private:
  LifetimeSpawner() {
    std::thread([this] { loop(); }).detach();
  }

  [[noreturn]] void loop() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !queue_.empty(); });
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs without the queue's lock, so other threads can queue jobs meanwhile. Jobs run one at
      // a time, in the order they came.
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace

// On success the child belongs to the caller, who has to reap it through wait_for_exit or
// try_wait.
Resultado<pid_t> spawn_process(const SpawnRequest& request) {
  auto child = prepare(request);
  if (!child) return std::unexpected(child.error());
  if (!request.die_with_parent) return fork_and_exec(request, *child);
  return LifetimeSpawner::instance().run([&] { return fork_and_exec(request, *child); });
}

// Blocks until the child ends and reaps it. Gives -1 when there is nothing to wait for, such as a
// pid already reaped; real codes are never negative.
int wait_for_exit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exit_code_of(status);
}

// Follows the shell's convention: exit(3) gives 3, and death by SIGKILL gives 128 + 9 = 137.
int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

std::optional<int> try_wait(pid_t pid) {
  int status = 0;
  const pid_t done = waitpid(pid, &status, WNOHANG);
  // Still running (0) and a failed wait (-1) both give nothing. A code comes only once, as getting
  // it reaps the child.
  if (done != pid) return std::nullopt;
  return exit_code_of(status);
}

std::string exit_status_text(int code) {
  const auto bits = static_cast<std::uint32_t>(code);
  // Codes with the top bit set are printed in hex: -1 gives "exit code: 0xffffffff", while 137
  // stays decimal.
  if (bits & 0x80000000U) return fmt::format("exit code: 0x{:x}", bits);
  return fmt::format("exit code: {}", code);
}

}  // namespace morvik::plataforma
