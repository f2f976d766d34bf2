/*
 * Polls a shrinking set: each wakeup drops the entries that reported an event and waits on for the
 * rest, with one fixed deadline for all rounds.
 */
#include "core/plataforma/pidfd.hpp"

#include <cerrno>

namespace morvik::plataforma {

void wait_for_pidfds(const std::vector<int>& pidfds, std::chrono::milliseconds bound) {
  std::vector<pollfd> running;
  running.reserve(pidfds.size());
  for (const int fd : pidfds) running.push_back({.fd = fd, .events = POLLIN, .revents = 0});
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!running.empty()) {
    // Rounded up, so 0.4 ms left still polls for 1 ms instead of ending early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    const int ready = poll(running.data(), running.size(), static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    std::erase_if(running, [](const pollfd& entry) { return entry.revents != 0; });
  }
}

}  // namespace morvik::plataforma
