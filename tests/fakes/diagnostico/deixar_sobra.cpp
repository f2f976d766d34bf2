// Leaves a process behind as a crashed application run would: `sleep 600` in
// a session of its own, orphaned under pid 1, registered in the given
// processos.json for a pane no project holds. Prints its pid and exits.
//
//   deixar_sobra <processos.json> <pane>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/diagnostico/registro.hpp"
#include "core/plataforma/processos.hpp"

namespace {

pid_t start_orphan() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  const pid_t middle = fork();
  if (middle < 0) return -1;
  if (middle == 0) {
    setsid();
    const pid_t sleeper = fork();
    if (sleeper == 0) {
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execlp("sleep", "sleep", "600", nullptr);
      _exit(127);
    }
    (void)!write(pipe_fds[1], &sleeper, sizeof sleeper);
    _exit(sleeper > 0 ? 0 : 1);
  }
  close(pipe_fds[1]);
  pid_t sleeper = -1;
  if (read(pipe_fds[0], &sleeper, sizeof sleeper) != sizeof sleeper) sleeper = -1;
  close(pipe_fds[0]);
  int status = 0;
  waitpid(middle, &status, 0);
  return sleeper;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: deixar_sobra <processos.json> <painel>\n");
    return 2;
  }
  const pid_t sleeper = start_orphan();
  if (sleeper <= 0) return 1;
  const auto pid = static_cast<std::uint32_t>(sleeper);
  // The start time stays the same across exec; wait only until /proc shows it.
  std::optional<std::string> inicio;
  for (int i = 0; i < 200 && !inicio; ++i) {
    inicio = morvik::plataforma::process_start_time(pid);
    if (!inicio) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto own = static_cast<std::uint32_t>(getpid());
  const auto own_start = morvik::plataforma::process_start_time(own);
  if (!inicio || !own_start) return 1;
  morvik::diagnostico::RegistroProcessos registro(argv[1]);
  if (!registro.registro_adicionar({pid, *inicio, argv[2], own, *own_start})) return 1;
  std::printf("%u\n", pid);
  return 0;
}
