#include "core/plataforma/sessao_contida.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/unique_fd.hpp"
#include "core/plataforma/pidfd.hpp"

extern char** environ;

namespace morvik::plataforma {
namespace {

// The keeper's descriptors, fixed so that it can close everything else.
constexpr int kControlFd = 3;  // its read end: EOF means "end the run"
constexpr int kOutputFd = 4;   // the program's stdout, handed on at exec

// Everything below runs in the forked keeper or in the program's child before
// exec: the parent may have other threads, so only async-signal-safe calls.

// Kills every child of ours, again and again, until none is left: a killed
// child's own children become ours (we are their subreaper) and go next.
void end_every_descendant() {
  static char listing[1 << 16];
  while (true) {
    const int fd = open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // No way to name them: our process group holds the program's tree
      // unless it moved itself, and ends with us.
      kill(0, SIGKILL);
      _exit(1);
    }
    std::size_t size = 0;
    while (size < sizeof listing) {
      const ssize_t n = read(fd, listing + size, sizeof listing - size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      size += static_cast<std::size_t>(n);
    }
    close(fd);
    int killed = 0;
    pid_t pid = 0;
    for (std::size_t i = 0; i <= size; ++i) {
      if (i < size && listing[i] >= '0' && listing[i] <= '9') {
        pid = pid * 10 + (listing[i] - '0');
        continue;
      }
      // One we may not signal (a set-id program) is left to run: waiting
      // for it would never end.
      if (pid > 0 && kill(pid, SIGKILL) == 0) ++killed;
      pid = 0;
    }
    if (killed == 0) {
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      return;
    }
    // At least one of them ends now; reap all that have.
    while (waitpid(-1, nullptr, 0) < 0 && errno == EINTR) {
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
}

// Drops from our copy of the environment each variable named in `unset`
// (null-ended), in place: no allocation after the fork.
void drop_variables(const char* const* unset) {
  char** kept = environ;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool dropped = false;
    for (const char* const* name = unset; *name != nullptr && !dropped; ++name) {
      const char* a = *entry;
      const char* b = *name;
      while (*b != '\0' && *a == *b) ++a, ++b;
      dropped = *b == '\0' && *a == '=';
    }
    if (!dropped) *kept++ = *entry;
  }
  *kept = nullptr;
}

[[noreturn]] void exec_program(const char* program, char* const* argv, const char* const* unset, int null_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) signal(sig, SIG_DFL);
  if (dup2(null_fd, 0) < 0 || dup2(kOutputFd, 1) < 0 || dup2(null_fd, 2) < 0) _exit(127);
  syscall(SYS_close_range, 3U, ~0U, 0U);
  drop_variables(unset);
  execve(program, argv, environ);
  _exit(127);
}

[[noreturn]] void run_keeper(const char* program, char* const* argv, const char* const* unset, int control, int output,
                             int null_fd) {
  for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_IGN);
  signal(SIGCHLD, SIG_DFL);
  if (setsid() < 0 || prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) _exit(1);
  // Up out of the way of the fixed numbers before they are filled.
  control = fcntl(control, F_DUPFD_CLOEXEC, 10);
  output = fcntl(output, F_DUPFD_CLOEXEC, 10);
  null_fd = fcntl(null_fd, F_DUPFD_CLOEXEC, 10);
  if (control < 0 || output < 0 || null_fd < 0) _exit(1);
  if (dup2(control, kControlFd) < 0 || dup2(output, kOutputFd) < 0 || dup2(null_fd, 5) < 0) _exit(1);
  null_fd = 5;
  // Nothing of the parent's stays open in here: its pipes and terminals must
  // reach their end when the parent closes them.
  syscall(SYS_close_range, 6U, ~0U, 0U);

  const pid_t child = fork();
  if (child == 0) exec_program(program, argv, unset, null_fd);
  close(kOutputFd);
  close(null_fd);
  if (child < 0) _exit(1);

  const int child_fd = pidfd_open(child, 0);
  pollfd fds[2] = {{kControlFd, POLLIN, 0}, {child_fd, POLLIN, 0}};
  while (true) {
    const int ready = poll(fds, child_fd >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    // The parent asked us to end the run (or died), or the program ended.
    break;
  }
  end_every_descendant();
  _exit(0);
}

}  // namespace

Resultado<std::string> run_contained_session(const std::filesystem::path& program, const std::vector<std::string>& args,
                                             const std::vector<std::string>& unset,
                                             std::chrono::milliseconds time_limit,
                                             const std::function<bool(std::string_view)>& answered,
                                             std::stop_token stop) {
  std::vector<std::string> argv_storage{program.native()};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<const char*> unset_names;
  for (const auto& name : unset) unset_names.push_back(name.c_str());
  unset_names.push_back(nullptr);

  UniqueFd stopped(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (stopped.get() < 0) return falha(std::strerror(errno));
  const std::stop_callback on_stop(stop, [&stopped] {
    const std::uint64_t one = 1;
    (void)!write(stopped.get(), &one, sizeof one);
  });

  int control[2];
  int output[2];
  if (pipe2(control, O_CLOEXEC) != 0) return falha(std::strerror(errno));
  UniqueFd control_read(control[0]);
  UniqueFd control_write(control[1]);
  if (pipe2(output, O_CLOEXEC) != 0) return falha(std::strerror(errno));
  UniqueFd output_read(output[0]);
  UniqueFd output_write(output[1]);
  UniqueFd null_fd(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null_fd.get() < 0) return falha(std::strerror(errno));

  const pid_t keeper = fork();
  if (keeper == 0) {
    run_keeper(program.c_str(), argv.data(), unset_names.data(), control_read.get(), output_write.get(), null_fd.get());
  }
  const int fork_error = errno;
  control_read.reset();
  output_write.reset();
  null_fd.reset();
  if (keeper < 0) return falha(std::strerror(fork_error));

  fcntl(output_read.get(), F_SETFL, fcntl(output_read.get(), F_GETFL) | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  std::string out;
  bool over = false;
  bool in_time = true;
  bool interrupted = false;
  while (!over) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      in_time = false;
      break;
    }
    pollfd fds[2] = {{output_read.get(), POLLIN, 0}, {stopped.get(), POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[1].revents != 0) {
      interrupted = true;
      break;
    }
    char buffer[8192];
    while (true) {
      const ssize_t n = read(output_read.get(), buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // End of file: the keeper ended the run, the program having ended.
      over = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    over = over || answered(out);
  }
  control_write.reset();
  while (waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (interrupted) {
    return falha(fmt::format(fmt::runtime(tr("{} interrompido", "{} interrupted")), program.string()));
  }
  if (!in_time) {
    return falha(fmt::format(fmt::runtime(tr("{} não terminou em {} ms", "{} did not finish within {} ms")),
                             program.string(), time_limit.count()));
  }
  return out;
}

}  // namespace morvik::plataforma
