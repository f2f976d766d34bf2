#pragma once
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <vector>

namespace morvik::plataforma {

// pidfd calls made through syscall(2): the C library's <sys/pidfd.h> on some
// systems lacks C linkage for C++ callers, which then name symbols libc does
// not export, and older libcs have no wrappers at all.
inline int pidfd_open(pid_t pid, unsigned int flags) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags)); }

inline int pidfd_send_signal(int pidfd, int signal, siginfo_t* info, unsigned int flags) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, info, flags));
}

// Waits until every process behind `pidfds` has ended (a pidfd turns
// readable then), or `bound` has passed.
// Thread: any.
void wait_for_pidfds(const std::vector<int>& pidfds, std::chrono::milliseconds bound);

}  // namespace morvik::plataforma
