#pragma once
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>

#include "core/base/erro.hpp"
#include "core/base/unique_fd.hpp"

namespace morvik::pty {

// A started child that this process must reap. Waiting and killing are safe
// from any thread: once the child is reaped, `kill` no longer signals its pid,
// which the system may already have handed to another process.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Blocks until the child ends and reaps it. The code is its exit status,
  // or 128 + the signal that ended it.
  Resultado<std::uint32_t> wait();
  // SIGKILL; true when the signal was delivered or the child was already reaped.
  bool kill();
  // SIGHUP, as a terminal that closes sends it; the child's pidfd, readable
  // once it has ended, or none when it was already reaped.
  std::optional<UniqueFd> hang_up();

 private:
  const pid_t pid_;
  std::mutex mutex_;
  bool reaped_ = false;
};

}  // namespace morvik::pty
