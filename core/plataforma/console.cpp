#include "core/plataforma/console.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace morvik::plataforma {

void attach_parent_console() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int mode = fd == 0 ? O_RDONLY : O_WRONLY;
    // Without a terminal the slot still gets filled, so that no file opened
    // later (a ticket, a lock, a temporary) becomes a standard stream.
    int opened = open("/dev/tty", mode);
    if (opened < 0) opened = open("/dev/null", mode);
    if (opened < 0 || opened == fd) continue;
    dup2(opened, fd);
    close(opened);
  }
}

}  // namespace morvik::plataforma
