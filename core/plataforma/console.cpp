#include "core/plataforma/console.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace morvik::plataforma {

void attach_parent_console() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int tty = open("/dev/tty", fd == 0 ? O_RDONLY : O_WRONLY);
    if (tty < 0) continue;
    if (tty != fd) {
      dup2(tty, fd);
      close(tty);
    }
  }
}

}  // namespace morvik::plataforma
