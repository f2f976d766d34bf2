#include "core/coordenacao/vigia.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "core/plataforma/job.hpp"

namespace morvik::coordenacao {
namespace {

constexpr char kLiberar = 'r';
constexpr char kComAVigia = 'v';  // to the announced command: run now
constexpr int kAdoptEveryMs = 20;

bool read_exactly(int fd, void* out, std::size_t size) {
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Until every member has ended; an ended process not reaped yet has.
void wait_for_members(const plataforma::ProcessJob& job) {
  while (plataforma::job_has_processes(job)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

[[noreturn]] void run_watcher(int canal, int trava) {
  const pid_t vez = getppid();
  // Signals meant for the terminal's foreground group must not take the
  // watcher down before the process it watches.
  for (const int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) signal(sig, SIG_IGN);
  // Out of the way of the standard streams before they are replaced.
  canal = fcntl(canal, F_DUPFD_CLOEXEC, 5);
  if (canal < 0) _exit(1);
  trava = fcntl(trava, F_DUPFD_CLOEXEC, 5);
  // Keep no other copy of the parent's files: its other locks must vanish
  // with it, and pipes a caller reads to their end must not stay open
  // because of us. The turn's lock is the exception: our copy of it keeps
  // the turn taken until the watched session is gone.
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    for (int fd = 0; fd < 3; ++fd) dup2(null_fd, fd);
  }
  if (dup2(canal, 3) < 0) _exit(1);
  const bool keeps_lock = trava >= 0 && dup2(trava, 4) == 4;
  syscall(SYS_close_range, keeps_lock ? 5U : 4U, ~0U, 0U);

  pid_t lider = 0;
  if (!read_exactly(3, &lider, sizeof lider)) _exit(0);
  auto job = plataforma::create_job_for_process(static_cast<std::uint32_t>(lider));
  // Held or not, the command runs from here.
  (void)write_all(3, &kComAVigia, 1);
  // We watch a subreaper: a process of the command's tree whose parent ended
  // becomes its child, outside every group and ancestry the job follows.
  // Such orphans are taken in while it lives, since once it is killed they
  // pass on to init and nothing names them any more.
  while (true) {
    pollfd pending{3, POLLIN, 0};
    const int ready = poll(&pending, 1, kAdoptEveryMs);
    if (job && getppid() == vez) plataforma::add_children_to_job(*job, vez);
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 0) break;
  }
  char ordem = 0;
  const bool liberado = read_exactly(3, &ordem, 1) && ordem == kLiberar;
  if (job) {
    if (liberado) {
      plataforma::release_job(std::move(*job));
    } else {
      plataforma::terminate_job(*job);
      wait_for_members(*job);
      plataforma::release_job(std::move(*job));
    }
  }
  _exit(0);
}

}  // namespace

Resultado<VigiaDaSessao> VigiaDaSessao::iniciar(int trava) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return falha(std::strerror(errno));
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that a kill of our caller's group (a tool
    // runner ending a call) leaves the watcher to end the tree. Set on both
    // sides: the command starts only once we return, by then outside.
    setpgid(0, 0);
    close(fds[1]);
    run_watcher(fds[0], trava);
  }
  const int error = errno;
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return falha(std::strerror(error));
  }
  // Fails only once the watcher has set it itself.
  setpgid(pid, pid);
  return VigiaDaSessao(pid, fds[1]);
}

VigiaDaSessao::VigiaDaSessao(VigiaDaSessao&& other) noexcept
    : vigia_(std::exchange(other.vigia_, 0)), canal_(std::exchange(other.canal_, -1)) {}

VigiaDaSessao::~VigiaDaSessao() { encerrar(); }

void VigiaDaSessao::liberar() {
  if (canal_ >= 0) (void)write_all(canal_, &kLiberar, 1);
  encerrar();
}

void VigiaDaSessao::encerrar() {
  if (canal_ >= 0) close(std::exchange(canal_, -1));
  if (vigia_ > 0) {
    int status = 0;
    while (waitpid(vigia_, &status, 0) < 0 && errno == EINTR) {
    }
    vigia_ = 0;
  }
}

}  // namespace morvik::coordenacao
