#pragma once
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

namespace morvik::plataforma {

// pidfd calls made through syscall(2): the C library's <sys/pidfd.h> on some
// systems lacks C linkage for C++ callers, which then name symbols libc does
// not export, and older libcs have no wrappers at all.
inline int pidfd_open(pid_t pid, unsigned int flags) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags)); }

inline int pidfd_send_signal(int pidfd, int signal, siginfo_t* info, unsigned int flags) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, info, flags));
}

}  // namespace morvik::plataforma
