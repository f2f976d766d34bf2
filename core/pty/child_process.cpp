/*
 * Reaps, kills and hangs up one child from possibly different threads. `mutex_` guards `reaped_`
 * together with the system calls that depend on it, so a signal is sent only while the pid still
 * belongs to the child.
 */
#include "core/pty/child_process.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include "core/plataforma/pidfd.hpp"
#include "core/pty/pseudo_terminal.hpp"

namespace morvik::pty {
namespace {

std::uint32_t exit_code_of(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 1;
}

}  // namespace

Resultado<std::uint32_t> ChildProcess::wait() {
  // Wait without reaping first, so a concurrent kill never signals a reaped pid.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) return std::unexpected(system_error(errno));
  }
  // Taken only now that the child has ended; holding it during the long wait would block `kill`
  // and `hang_up`. The `waitpid` below finds an ended child and returns promptly.
  std::lock_guard lock(mutex_);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(system_error(errno));
  }
  reaped_ = true;
  return exit_code_of(status);
}

bool ChildProcess::kill() {
  std::lock_guard lock(mutex_);
  if (reaped_) return true;
  return ::kill(pid_, SIGKILL) == 0;
}

std::optional<UniqueFd> ChildProcess::hang_up() {
  std::lock_guard lock(mutex_);
  if (reaped_) return std::nullopt;
  // Opened under the lock and before reaping, so the descriptor is sure to name our child.
  UniqueFd fd(plataforma::pidfd_open(pid_, 0));
  if (!fd.valid() || plataforma::pidfd_send_signal(fd.get(), SIGHUP, nullptr, 0) != 0) return std::nullopt;
  return fd;
}

}  // namespace morvik::pty
