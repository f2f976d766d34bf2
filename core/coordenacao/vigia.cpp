#include "core/coordenacao/vigia.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "core/base/unique_fd.hpp"
#include "core/plataforma/job.hpp"

namespace morvik::coordenacao {
namespace {

constexpr char kLiberar = 'r';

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

// How the command's start is told: its pid, or 0 and the error.
struct Partida {
  pid_t pid = 0;
  std::int32_t tipo = 0;
  std::uint32_t tamanho = 0;  // of the error's text, which follows
};

void tell_start(int canal, const Resultado<pid_t>& comando) {
  Partida partida;
  std::string texto;
  if (comando) {
    partida.pid = *comando;
  } else {
    partida.tipo = static_cast<std::int32_t>(comando.error().tipo);
    texto = comando.error().texto;
    partida.tamanho = static_cast<std::uint32_t>(texto.size());
  }
  if (write_all(canal, &partida, sizeof partida)) (void)write_all(canal, texto.data(), texto.size());
}

Resultado<pid_t> read_start(int canal) {
  Partida partida;
  if (!read_exactly(canal, &partida, sizeof partida)) return falha(std::strerror(ECHILD));
  if (partida.pid > 0) return partida.pid;
  std::string texto(partida.tamanho, '\0');
  if (!read_exactly(canal, texto.data(), texto.size())) return falha(std::strerror(ECHILD));
  return falha(std::move(texto), static_cast<Erro::Tipo>(partida.tipo));
}

// Reaps every child that ended: the command's exit code once it is among them.
std::optional<int> reap_ended(pid_t comando) {
  while (true) {
    int status = 0;
    const pid_t ended = waitpid(-1, &status, WNOHANG);
    if (ended < 0 && errno == EINTR) continue;
    if (ended <= 0) return std::nullopt;
    if (ended == comando) return plataforma::exit_code_of(status);
  }
}

// Until the command ends or the socket closes first: the command's exit code,
// or none when we are gone while it runs. Each process of its tree that
// passed to us is reaped as it ends: a zombie would hold a process slot until
// the command ended. `filho_terminou` reads SIGCHLD, blocked.
std::optional<int> wait_for_command(pid_t comando, int filho_terminou) {
  // Without it, the end is waited for alone.
  if (filho_terminou < 0) return plataforma::wait_for_exit(comando);
  while (true) {
    if (const auto codigo = reap_ended(comando)) return codigo;
    pollfd pending[2] = {{filho_terminou, POLLIN, 0}, {3, POLLIN, 0}};
    if (poll(pending, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return plataforma::wait_for_exit(comando);
    }
    if (pending[0].revents != 0) {
      signalfd_siginfo info;
      while (read(filho_terminou, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      continue;
    }
    if (pending[1].revents != 0) return std::nullopt;
  }
}

[[noreturn]] void run_watcher(int canal, int trava, const plataforma::SpawnRequest& pedido) {
  // Every process of the command's tree whose parent ended becomes ours,
  // outside every group and session it may have moved to: nothing of it
  // passes to init while we live.
  (void)prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Blocked before the command starts, so no end is missed; the command
  // starts with no signal blocked.
  sigset_t filho;
  sigemptyset(&filho);
  sigaddset(&filho, SIGCHLD);
  sigprocmask(SIG_BLOCK, &filho, nullptr);
  // The command gets the default signal handling whatever we ignore or
  // block: spawn resets both in the child.
  const auto comando = plataforma::spawn_process(pedido);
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
  // the turn taken until none of the command's tree is left.
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    for (int fd = 0; fd < 3; ++fd) dup2(null_fd, fd);
  }
  if (dup2(canal, 3) < 0) _exit(1);
  const bool keeps_lock = trava >= 0 && dup2(trava, 4) == 4;
  syscall(SYS_close_range, keeps_lock ? 5U : 4U, ~0U, 0U);

  const int filho_terminou = signalfd(-1, &filho, SFD_NONBLOCK | SFD_CLOEXEC);

  tell_start(3, comando);
  if (comando) {
    if (const auto codigo = wait_for_command(*comando, filho_terminou)) {
      char ordem = 0;
      if (write_all(3, &*codigo, sizeof *codigo) && read_exactly(3, &ordem, 1) && ordem == kLiberar) _exit(0);
    }
  }
  plataforma::end_descendants();
  _exit(0);
}

}  // namespace

Resultado<VigiaDaSessao> VigiaDaSessao::iniciar(int trava, const plataforma::SpawnRequest& comando) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return falha(std::strerror(errno));
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that a kill of our caller's group (a tool
    // runner ending a call) leaves the watcher to end the tree. Set on both
    // sides: the command starts only once it is outside.
    setpgid(0, 0);
    close(fds[1]);
    run_watcher(fds[0], trava, comando);
  }
  const int error = errno;
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return falha(std::strerror(error));
  }
  // Fails only once the watcher has set it itself.
  setpgid(pid, pid);
  return VigiaDaSessao(pid, fds[1], read_start(fds[1]));
}

VigiaDaSessao::VigiaDaSessao(VigiaDaSessao&& other) noexcept
    : vigia_(std::exchange(other.vigia_, 0)),
      canal_(std::exchange(other.canal_, -1)),
      comando_(std::move(other.comando_)) {}

VigiaDaSessao::~VigiaDaSessao() { encerrar(); }

int VigiaDaSessao::codigo() {
  int codigo = -1;
  if (canal_ < 0 || !read_exactly(canal_, &codigo, sizeof codigo)) {
    errno = ECHILD;
    return -1;
  }
  return codigo;
}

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
