#include "core/coordenacao/conduzir_vez.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/base/idioma.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8.hpp"
#include "core/coordenacao/vigia.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/job.hpp"
#include "core/plataforma/spawn.hpp"

namespace morvik::coordenacao {
namespace {

constexpr const char* kUsoDaVez = "morvik vez <recurso> -- <comando> [argumentos...]";

int falha_ao_executar(const std::string& programa, const std::string& erro, bool nao_encontrado) {
  escrever_linha_de_erro(
      fmt::format(fmt::runtime(tr("não foi possível executar {}: {}", "could not run {}: {}")), programa, erro));
  return nao_encontrado ? 127 : 126;
}

// Our standard stream when it is open; /dev/null for the child otherwise.
int inherited(int fd) { return fcntl(fd, F_GETFD) >= 0 ? fd : -1; }

// Whether the child is still running, without reaping it.
bool ainda_rodando(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

// What is sent to us alone (a kill of morvik vez) reaches the command only
// through us, so pass it on while it runs: to its group when it leads one,
// to the command itself when it runs in ours. There, what the terminal sends
// (Ctrl+C) reached the command already and goes no further. Either way we
// were told to end: the command's whole tree goes with us, not only what the
// signal reached.
//
// The signals are blocked and read from a signalfd beside the command's end
// (SIGCHLD), never caught: a handler may run only once the wait for the
// command returns (ThreadSanitizer holds it for the next call it intercepts,
// and a restarted waitpid is none), and the command it was to end never
// does. Blocked from before the launch, none sent meanwhile is lost, and no
// other thread takes one: the process has a single thread until the launch
// (see VigiaDaSessao::iniciar), and those started after inherit the mask.
class RepasseDeSinais {
 public:
  RepasseDeSinais() {
    const sigset_t sinais = lidos();
    pthread_sigmask(SIG_BLOCK, &sinais, &anterior_);
    fd_ = UniqueFd(signalfd(-1, &sinais, SFD_CLOEXEC | SFD_NONBLOCK));
    // Without it the signals act as they did before: a kill ends us, and
    // the watcher ends the tree as after SIGKILL.
    if (!fd_.valid()) pthread_sigmask(SIG_SETMASK, &anterior_, nullptr);
  }
  ~RepasseDeSinais() { (void)encerrar(); }
  RepasseDeSinais(const RepasseDeSinais&) = delete;
  RepasseDeSinais& operator=(const RepasseDeSinais&) = delete;

  // Waits for the command as plataforma::wait_for_exit does, passing on to
  // `alvo` (the command, or its group as a negative id) what is sent to us.
  int esperar(pid_t comando, pid_t alvo) {
    if (!fd_.valid()) return plataforma::wait_for_exit(comando);
    // A SIGCHLD after the look stays pending, so the poll sees the end.
    while (ainda_rodando(comando)) {
      pollfd pendente{fd_.get(), POLLIN, 0};
      (void)poll(&pendente, 1, -1);
      ler(alvo);
    }
    return plataforma::wait_for_exit(comando);
  }

  // The same for a command the watcher started, which tells its end.
  int esperar(VigiaDaSessao& vigia, pid_t alvo) {
    if (fd_.valid()) {
      while (true) {
        pollfd pendentes[2] = {{fd_.get(), POLLIN, 0}, {vigia.fim(), POLLIN, 0}};
        (void)poll(pendentes, 2, -1);
        ler(alvo);
        if (pendentes[1].revents != 0) break;
      }
    }
    return vigia.codigo();
  }

  // Stops reading; what came after the command ended counts as well. The
  // signals are ours again. Whether we were told to end.
  bool encerrar() {
    if (fd_.valid()) {
      ler(0);
      fd_.reset();
      pthread_sigmask(SIG_SETMASK, &anterior_, nullptr);
    }
    return encerrado_;
  }

 private:
  static sigset_t lidos() {
    sigset_t sinais;
    sigemptyset(&sinais);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&sinais, sig);
    return sinais;
  }

  // `alvo` 0: nothing is passed on.
  void ler(pid_t alvo) {
    signalfd_siginfo info{};
    while (read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      const int sig = static_cast<int>(info.ssi_signo);
      if (sig == SIGCHLD) continue;
      encerrado_ = true;
      const bool do_terminal = info.ssi_code == SI_KERNEL;
      if (alvo < 0 || (alvo > 0 && !do_terminal)) kill(alvo, sig);
    }
  }

  UniqueFd fd_;
  sigset_t anterior_{};
  bool encerrado_ = false;
};

// Refreshes the held ticket every `renovacao` until stopped.
class Renovador {
 public:
  Renovador(int handle_senha, milliseconds renovacao)
      : thread_([this, handle_senha, renovacao] {
          std::unique_lock lock(mutex_);
          while (!parar_) {
            if (!cv_.wait_for(lock, renovacao, [&] { return parar_; })) renovar_modificacao(handle_senha);
          }
        }) {}
  ~Renovador() {
    {
      std::lock_guard lock(mutex_);
      parar_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  Renovador(const Renovador&) = delete;
  Renovador& operator=(const Renovador&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool parar_ = false;
  std::thread thread_;
};

// Whether our group is the foreground one of our controlling terminal: the
// caller's, which may be a program reading the terminal itself (an agent in
// raw mode). Its foreground is not ours to move.
bool no_primeiro_plano() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool primeiro = tcgetpgrp(fd) == getpgrp();
  close(fd);
  return primeiro;
}

void liberar_vez(VezObtida& vez) {
  // A use record left behind ages out in the next clean-up.
  (void)vez.recursos.remover(vez.nome_do_uso);
  vez.senha.liberar();
  (void)destravar(vez.handle_senha.get());
  (void)destravar(vez.trava.get());
  vez.trava.reset();
  vez.handle_senha.reset();
}

}  // namespace

std::vector<std::string> recursos_em_uso() {
  std::vector<std::string> nomes;
  const char* valor = std::getenv("MORVIK_VEZ");
  if (valor == nullptr || !is_valid_utf8(valor)) return nomes;
  std::string_view resto = valor;
  while (true) {
    const std::size_t virgula = resto.find(',');
    const auto nome = trim_unicode_whitespace(resto.substr(0, virgula));
    if (!nome.empty()) nomes.emplace_back(nome);
    if (virgula == std::string_view::npos) break;
    resto.remove_prefix(virgula + 1);
  }
  return nomes;
}

int executar_com_vez(const std::vector<std::string>& argumentos, std::optional<VezEmUso> vez, const ConfigVez& config) {
  const std::string& programa = argumentos.front();
  const auto caminho = plataforma::which_with_pathext(programa, plataforma::environment_variable("PATH").value_or(""));

  plataforma::SpawnRequest request;
  request.program = caminho ? caminho->native() : programa;
  request.args.assign(argumentos.begin() + 1, argumentos.end());
  request.stdin_fd = inherited(STDIN_FILENO);
  request.stdout_fd = inherited(STDOUT_FILENO);
  request.stderr_fd = inherited(STDERR_FILENO);

  std::optional<VigiaDaSessao> vigia;
  bool no_grupo_do_chamador = false;
  std::optional<RepasseDeSinais> repasse;
  if (vez) {
    auto nomes = recursos_em_uso();
    nomes.push_back(vez->recurso);
    request.env.emplace_back("MORVIK_VEZ", fmt::to_string(fmt::join(nomes, ",")));
    // In our session, so the command keeps our terminal. In the terminal's
    // foreground it stays in our group, where it reads the terminal and gets
    // its keys as we do; elsewhere in a group of its own.
    no_grupo_do_chamador = no_primeiro_plano();
    request.new_process_group = !no_grupo_do_chamador;
    if (no_grupo_do_chamador) request.process_group = getpgrp();
    // Out of our group, the command may die with the one that started it:
    // whoever is killed, nothing of it runs on unwatched.
    request.die_with_parent = !no_grupo_do_chamador;
    // Blocked from before the watcher's fork, no signal sent to us from the
    // command's start on is lost.
    repasse.emplace();
    // Forked before anything starts a thread.
    if (auto iniciada = VigiaDaSessao::iniciar(vez->vez.trava.get(), request)) vigia.emplace(std::move(*iniciada));
  }

  const auto pid = vigia ? vigia->comando() : plataforma::spawn_process(request);
  if (!pid) {
    if (vigia) vigia->liberar();
    return falha_ao_executar(programa, pid.error().texto, pid.error().tipo == Erro::Tipo::nao_encontrado);
  }

  // Without a watcher, the job holds what it can of the tree.
  std::optional<plataforma::ProcessJob> job;
  int codigo = 0;
  int erro_da_espera = 0;
  {
    std::optional<Renovador> renovador;
    if (vez) {
      if (!vigia && ainda_rodando(*pid)) {
        auto criado = plataforma::create_job_for_process(static_cast<std::uint32_t>(*pid));
        if (criado) job.emplace(std::move(*criado));
        escrever_linha_de_erro(fmt::format(
            fmt::runtime(tr("aviso: o comando não ficou preso ao morvik vez ({}); se o morvik vez for encerrado à "
                            "força, o comando continua",
                            "warning: the command is not tied to morvik vez ({}); if morvik vez is force-killed, "
                            "the command keeps running")),
            tr("sem vigia", "no watcher")));
      }
      renovador.emplace(vez->vez.handle_senha.get(), config.renovacao);
    }
    const pid_t alvo = no_grupo_do_chamador ? *pid : -*pid;
    if (vigia) {
      codigo = repasse->esperar(*vigia, alvo);
    } else {
      codigo = repasse ? repasse->esperar(*pid, alvo) : plataforma::wait_for_exit(*pid);
    }
    erro_da_espera = errno;
  }
  const bool encerrado = repasse && repasse->encerrar();
  if (encerrado && vigia) {
    // The watcher ends the tree, whatever left our group or session, and
    // waits for it.
    vigia.reset();
  } else if (encerrado && job) {
    plataforma::terminate_job(*job);
  }
  // A normal end lets whatever the command left in the background run on.
  if (job) plataforma::release_job(std::move(*job));
  if (vigia) vigia->liberar();
  if (codigo < 0) {
    escrever_linha_de_erro(fmt::format(fmt::runtime(tr("não foi possível esperar {}: {}", "could not wait for {}: {}")),
                                       programa, std::strerror(erro_da_espera)));
    return 1;
  }
  return codigo;
}

int conduzir_vez(const std::optional<IdentidadeTarefa>& identidade, const std::string& recurso,
                 const std::vector<std::string>& argumentos, const ConfigVez& config) {
  const bool nome_valido = nome_de_recurso_valido(recurso);
  if (argumentos.empty() || !nome_valido) {
    if (!nome_valido) {
      escrever_linha_de_erro(fmt::format(
          fmt::runtime(tr("recurso \"{}\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)",
                          "resource \"{}\": invalid name (use lowercase letters, digits and hyphen, up to 40 "
                          "characters)")),
          recurso));
    }
    escrever_linha_de_erro(fmt::format("{} {}", tr("uso:", "usage:"), kUsoDaVez));
    return 2;
  }
  if (!identidade) return executar_com_vez(argumentos, std::nullopt, config);
  const auto em_uso = recursos_em_uso();
  if (std::find(em_uso.begin(), em_uso.end(), recurso) != em_uso.end()) {
    return executar_com_vez(argumentos, std::nullopt, config);
  }
  // The records are JSON text; the command itself gets its arguments as bytes.
  auto vez =
      acquire_resource_turn(*identidade, recurso, utf8_lossy(fmt::to_string(fmt::join(argumentos, " "))), config);
  if (!vez && vez.error().recusa) {
    escrever_linha_de_erro(fmt::format(fmt::runtime(tr("não foi possível travar {} ({}); o comando não foi executado",
                                                       "could not lock {} ({}); the command was not run")),
                                       recurso, vez.error().texto));
    return 1;
  }
  if (!vez) {
    escrever_linha_de_erro(fmt::format(fmt::runtime(tr("não foi possível travar {} ({}); executando sem a vez",
                                                       "could not lock {} ({}); running without the turn")),
                                       recurso, vez.error().texto));
    return executar_com_vez(argumentos, std::nullopt, config);
  }
  const int codigo = executar_com_vez(argumentos, VezEmUso{*vez, recurso}, config);
  liberar_vez(*vez);
  return codigo;
}

}  // namespace morvik::coordenacao
