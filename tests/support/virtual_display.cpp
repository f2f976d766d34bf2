/*
 * Starts an Xvfb process and learns its display number through a pipe. The constructor returns
 * only once a number has arrived, and the destructor ends the process and reaps it.
 */
#include "tests/support/virtual_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace morvik::test {

VirtualDisplay::VirtualDisplay() {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
  // Xvfb writes the display number it took to this descriptor once it accepts clients.
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  const std::string fd = std::to_string(ready[1]);
  std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", fd,   "-screen", "0",
                                   "1600x900x24",   "-nolisten",  "tcp"};
  std::vector<char*> args;
  // These pointers refer into argv's strings, so argv must stay unchanged until the spawn.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, an Xvfb that exits early gives end of file instead of a
  // full wait.
  close(ready[1]);
  if (rc != 0) {
    close(ready[0]);
    throw std::runtime_error("cannot start Xvfb");
  }
  pid_ = pid;
  std::string number;
  char c = 0;
  // The 20 second limit applies to each byte, not the whole number; "99" and a newline become
  // ":99".
  pollfd waiting{ready[0], POLLIN, 0};
  while (poll(&waiting, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(ready[0]);
  if (number.empty()) {
    // No destructor runs after this throw, so the child is killed and reaped here.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace morvik::test
