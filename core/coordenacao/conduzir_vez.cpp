#include "core/coordenacao/conduzir_vez.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// What is sent to us alone (a kill of morvik vez) reaches the command only
// through us, so pass it on while it runs: to its group when it leads one,
// to the command itself when it runs in ours. There, what the terminal sends
// (Ctrl+C) reached the command already and goes no further.
std::atomic<pid_t> g_alvo_do_sinal{0};
// We were told to end: the command's whole tree goes with us, not only what
// the signal reached.
std::atomic<bool> g_encerrado{false};

void repassar_sinal(int sig, siginfo_t* info, void*) {
  g_encerrado.store(true);
  const pid_t alvo = g_alvo_do_sinal.load();
  const bool do_terminal = info != nullptr && info->si_code == SI_KERNEL;
  if (alvo < 0 || (alvo > 0 && !do_terminal)) kill(alvo, sig);
}

class RepasseDeSinais {
 public:
  explicit RepasseDeSinais(pid_t alvo) {
    g_alvo_do_sinal.store(alvo);
    struct sigaction action {};
    action.sa_sigaction = repassar_sinal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (std::size_t i = 0; i < std::size(kSinais); ++i) sigaction(kSinais[i], &action, &anteriores_[i]);
  }
  ~RepasseDeSinais() {
    for (std::size_t i = 0; i < std::size(kSinais); ++i) sigaction(kSinais[i], &anteriores_[i], nullptr);
    g_alvo_do_sinal.store(0);
  }
  RepasseDeSinais(const RepasseDeSinais&) = delete;
  RepasseDeSinais& operator=(const RepasseDeSinais&) = delete;

 private:
  static constexpr int kSinais[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction anteriores_[std::size(kSinais)]{};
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

// Whether the child is still running, without reaping it.
bool ainda_rodando(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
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
  if (vez) {
    auto nomes = recursos_em_uso();
    nomes.push_back(vez->recurso);
    request.env.emplace_back("MORVIK_VEZ", fmt::to_string(fmt::join(nomes, ",")));
    // In our session, so the command keeps our terminal. In the terminal's
    // foreground it stays in our group, where it reads the terminal and gets
    // its keys as we do; elsewhere its own group lets the job and the watcher
    // find its whole tree, even after it ended.
    no_grupo_do_chamador = no_primeiro_plano();
    request.new_process_group = !no_grupo_do_chamador;
    // Its own group outlives it, so the command may die with us. In ours, the
    // watcher finds the tree only below the command: a command killed with
    // us would hand its children to init before the watcher looks.
    request.die_with_parent = !no_grupo_do_chamador;
    // Whatever the command's tree leaves behind becomes ours rather than
    // init's, where the watcher still finds it.
    (void)prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Forked before the launch starts the spawner's thread.
    if (auto iniciada = VigiaDaSessao::iniciar(vez->vez.trava.get())) vigia.emplace(std::move(*iniciada));
  }

  const auto pid = plataforma::spawn_process(request);
  if (!pid) {
    if (vigia) vigia->liberar();
    return falha_ao_executar(programa, pid.error().texto, pid.error().tipo == Erro::Tipo::nao_encontrado);
  }

  std::optional<plataforma::ProcessJob> job;
  int codigo = 0;
  {
    std::optional<RepasseDeSinais> repasse;
    std::optional<Renovador> renovador;
    if (vez) {
      repasse.emplace(no_grupo_do_chamador ? *pid : -*pid);
      auto criado = plataforma::create_job_for_process(static_cast<std::uint32_t>(*pid));
      if (criado) {
        job.emplace(std::move(*criado));
        if (vigia) vigia->vigiar(*pid);
      }
      if ((!criado || !vigia) && ainda_rodando(*pid)) {
        const std::string motivo = !criado ? criado.error().texto : std::string(tr("sem vigia", "no watcher"));
        escrever_linha_de_erro(fmt::format(
            fmt::runtime(tr("aviso: o comando não ficou preso ao morvik vez ({}); se o morvik vez for encerrado à "
                            "força, o comando continua",
                            "warning: the command is not tied to morvik vez ({}); if morvik vez is force-killed, "
                            "the command keeps running")),
            motivo));
      }
      renovador.emplace(vez->vez.handle_senha.get(), config.renovacao);
    }
    codigo = plataforma::wait_for_exit(*pid);
  }
  if (g_encerrado.load() && vigia) {
    // The watcher ends the tree, its adopted members too, and waits for it.
    vigia.reset();
  } else if (g_encerrado.load() && job) {
    plataforma::terminate_job(*job);
  }
  // A normal end lets whatever the command left in the background run on.
  if (job) plataforma::release_job(std::move(*job));
  if (vigia) vigia->liberar();
  if (codigo < 0) {
    escrever_linha_de_erro(fmt::format(fmt::runtime(tr("não foi possível esperar {}: {}", "could not wait for {}: {}")),
                                       programa, std::strerror(errno)));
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
