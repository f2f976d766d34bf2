/*
 * Keeps each assistant's model list fresh. A background thread runs a pass that loads the stored
 * readings, picks the agents that are due, probes them one after another and merges what came
 * back. Only a merge that differs from the stored readings is written, put into the live catalogue
 * and announced. The file is the memory between passes, so an agent whose probe failed is due
 * again at the next one. A stop reaches the command-line probes through an atomic flag they poll,
 * while the terminal probe sits in a shared slot from which another thread can cancel it.
 */
#include "core/agents/catalogo.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <iostream>

#include <fmt/format.h>

#include "core/agents/model_parsers.hpp"
#include "core/base/arquivos.hpp"
#include "core/base/thread_body.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/job.hpp"
#include "core/plataforma/pastas.hpp"
#include "core/plataforma/spawn.hpp"
#include "core/usage/sonda.hpp"

namespace morvik::agents {
namespace {

using namespace std::chrono_literals;

// Compared with `>`, so a reading 86,399 s old is still fresh and one 86,400 s old is due.
constexpr std::int64_t kUmDiaMenosUm = 86'399;
constexpr auto kIntervalo = 3600s;
// Sets the order agents are probed in, and doubles as the list of kinds a stored name can be
// matched to.
constexpr AgentKind kOrdem[] = {AgentKind::claude, AgentKind::codex, AgentKind::antigravity, AgentKind::opencode};

std::optional<AgentKind> agente_do_nome(std::string_view nome) {
  for (AgentKind k : kOrdem) {
    if (agent_kind_name(k) == nome) return k;
  }
  return std::nullopt;
}

// Reads errno, so it has to run straight after the failing call, before a close can overwrite the
// cause.
Erro erro_do_sistema(std::string_view o_que, const std::filesystem::path& arquivo) {
  return Erro{fmt::format("{} {}: {}", o_que, arquivo.string(), std::strerror(errno))};
}

}  // namespace

// An unreadable file, invalid UTF-8 and malformed content all give nullopt; passo_catalogo takes
// that as no readings at all, which makes every agent due.
std::optional<ModelosLidos> ler_modelos_lidos(const std::filesystem::path& arquivo) {
  const auto texto = read_whole_file(arquivo);
  if (!texto || !is_valid_utf8(*texto)) return std::nullopt;
  auto lidos = json::from_text<ModelosLidos>(*texto);
  if (!lidos) return std::nullopt;
  return std::move(*lidos);
}

Resultado<void> write_modelos_lidos(const std::filesystem::path& arquivo, const ModelosLidos& lidos) {
  std::filesystem::path temporario = arquivo;
  // Swaps ".json" for ".json.tmp", so the temporary file lands in the same folder, where the
  // rename can replace the target in one step.
  temporario.replace_extension("json.tmp");
  const std::string texto = json::to_pretty_text(lidos);
  const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(erro_do_sistema("open", temporario));
  std::size_t escrito = 0;
  // A write may take only part of the text, so the loop goes on from `escrito`; one interrupted by
  // a signal is simply tried again.
  while (escrito < texto.size()) {
    const ssize_t n = ::write(fd, texto.data() + escrito, texto.size() - escrito);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const Erro e = erro_do_sistema("write", temporario);
      ::close(fd);
      return std::unexpected(e);
    }
    escrito += static_cast<std::size_t>(n);
  }
  // Synced before the rename: otherwise a power loss could leave the final name on a file whose
  // data never reached the disk.
  if (::fsync(fd) != 0) {
    const Erro e = erro_do_sistema("fsync", temporario);
    ::close(fd);
    return std::unexpected(e);
  }
  ::close(fd);
  if (::rename(temporario.c_str(), arquivo.c_str()) != 0) return std::unexpected(erro_do_sistema("rename", arquivo));
  return {};
}

void load_live_catalogue(const ModelosLidos& lidos, LiveCatalogue& catalogo) {
  for (const auto& [nome, leitura] : lidos.agentes) {
    if (auto kind = agente_do_nome(nome)) catalogo.set_live_models(*kind, leitura.modelos);
  }
}

std::optional<std::int64_t> catalogo_lido_em(const std::filesystem::path& arquivo) {
  const auto lidos = ler_modelos_lidos(arquivo);
  if (!lidos) return std::nullopt;
  std::optional<std::int64_t> maior;
  for (const auto& [nome, leitura] : lidos->agentes) {
    // Names that are no agent kind count here too. The empty optional, rather than a zero, marks
    // "none yet", so any stored instant can be the first maximum.
    if (!maior || leitura.lido_em > *maior) maior = leitura.lido_em;
  }
  return maior;
}

std::vector<AgentKind> agentes_devidos(const ModelosLidos& anterior, std::int64_t agora) {
  std::vector<AgentKind> out;
  for (AgentKind k : kOrdem) {
    const auto it = anterior.agentes.find(std::string(agent_kind_name(k)));
    // A reading stamped in the future has a negative age and is not due: at 1,000 with `lido_em`
    // 4,600 the age is -3,600.
    if (it == anterior.agentes.end() || agora - it->second.lido_em > kUmDiaMenosUm) out.push_back(k);
  }
  return out;
}

ModelosLidos merge_model_readings(ModelosLidos anterior,
                                  const std::vector<std::pair<AgentKind, std::vector<ModeloConhecido>>>& resultados,
                                  std::int64_t agora) {
  for (const auto& [kind, modelos] : resultados) {
    if (!modelos.empty()) anterior.agentes[std::string(agent_kind_name(kind))] = LeituraAgente{agora, modelos};
  }
  return anterior;
}

std::optional<std::string> run_cli_probe(const std::string& programa, const std::vector<std::string>& args,
                                         std::chrono::milliseconds limite, const std::atomic<bool>& parar) {
  const auto achado = plataforma::which_with_pathext(programa, plataforma::refresh_path_from_registry());
  int tubo[2];
  // Close-on-exec keeps other programs started meanwhile from inheriting the pipe; a stray copy of
  // its write end would delay the reader's end of file.
  if (::pipe2(tubo, O_CLOEXEC) != 0) return std::nullopt;
  plataforma::SpawnRequest pedido;
  pedido.program = achado ? *achado : std::filesystem::path(programa);
  pedido.args = args;
  pedido.stdout_fd = tubo[1];
  pedido.new_session = true;
  // In our own folder, where no repository is: OpenCode opens the folder it
  // starts in as a project, its configuration and plugins with it, and ours
  // is wherever the application was started from.
  std::error_code sem_pasta;
  if (auto dados = plataforma::pasta_de_dados(); dados && std::filesystem::is_directory(*dados, sem_pasta)) {
    pedido.cwd = std::move(*dados);
  }
  // Our own copy of the write end is closed right after the spawn, whether it worked or not, since
  // the reader sees the end only when nobody holds one.
  const auto pid = plataforma::spawn_process(pedido);
  ::close(tubo[1]);
  if (!pid) {
    ::close(tubo[0]);
    return std::nullopt;
  }
  auto job = plataforma::create_job_for_process(static_cast<std::uint32_t>(*pid));
  if (!job) std::cerr << fmt::format("catalogo-vivo: grupo de '{}': {}\n", programa, job.error().texto);
  const auto encerrar = [&] {
    if (job) plataforma::terminate_job(*job);
  };

  std::promise<std::string> saida;
  std::future<std::string> chegada = saida.get_future();
  // Reads while the program runs: one that prints more than the pipe holds would otherwise block
  // in its write and never exit.
  std::thread leitor([fd = tubo[0], saida = std::move(saida)]() mutable {
    run_thread_body("app_lib::catalogo", "leitora do catálogo", [&] {
      std::string bytes;
      char buf[65'536];
      while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
      }
      saida.set_value(std::move(bytes));
    });
    ::close(fd);
  });
  // The reader ends when the pipe closes; a grandchild that outlives the job
  // would keep it open, so the reader is let go rather than waited for.
  leitor.detach();

  const auto prazo = std::chrono::steady_clock::now() + limite;
  while (true) {
    // The exit is checked before the deadline, so a program already finished counts even when the
    // limit has just passed.
    if (const auto codigo = plataforma::try_wait(*pid)) {
      // Ends leftover children before the wait for the output, because they may still hold the
      // pipe open.
      encerrar();
      if (chegada.wait_for(5s) != std::future_status::ready) {
        std::cerr << fmt::format("catalogo-vivo: '{}' saiu mas o stdout não fechou a tempo (neto vivo?)\n", programa);
        return *codigo == 0 ? std::optional<std::string>(std::string()) : std::nullopt;
      }
      if (*codigo != 0) return std::nullopt;
      return utf8_lossy(chegada.get());
    }
    if (parar || std::chrono::steady_clock::now() >= prazo) {
      encerrar();
      plataforma::wait_for_exit(*pid);
      return std::nullopt;
    }
    std::this_thread::sleep_for(50ms);
  }
}

std::vector<ModeloConhecido> probe_claude_models(const std::filesystem::path& pasta, VagaSonda& vaga) {
  auto sessao = usage::nova_sonda(usage::TipoCli::claude_code, pty::PtyCommand{"claude", {}}, pasta, "claude-modelos");
  {
    // Stored before the blocking call of up to 60 s, with the lock held only for the assignment,
    // so another thread can reach the session while the probe runs.
    std::lock_guard lock(vaga.mutex);
    vaga.sessao = sessao;
  }
  const auto menu = sessao->sondar_lista_modelos(60s);
  std::vector<ModeloConhecido> modelos;
  if (menu) modelos = parse_claude_model_menu(*menu);
  sessao->cancelar_sonda();
  std::lock_guard lock(vaga.mutex);
  vaga.sessao.reset();
  return modelos;
}

std::vector<ModeloConhecido> sondar_modelos(AgentKind agente, const std::filesystem::path& pasta_sonda, VagaSonda& vaga,
                                            OpencodeStartGate& partidas, const std::atomic<bool>& parar) {
  switch (agente) {
    case AgentKind::claude: return probe_claude_models(pasta_sonda, vaga);
    case AgentKind::codex:
      // A failed probe becomes empty text, so it reaches the parser like a program that printed
      // nothing.
      return parse_codex_models(run_cli_probe("codex", {"debug", "models"}, 30s, parar).value_or(""));
    case AgentKind::antigravity:
      return parse_antigravity_models(run_cli_probe("agy", {"models"}, 30s, parar).value_or(""));
    case AgentKind::opencode:
      return parse_opencode_models(
          partidas.probe_apart([&] { return run_cli_probe("opencode", {"models"}, 30s, parar); }).value_or(""));
  }
  return {};
}

bool passo_catalogo(const CatalogoConfig& config, const std::atomic<bool>& parar) {
  const ModelosLidos anterior = ler_modelos_lidos(config.arquivo).value_or(ModelosLidos{});
  const std::vector<AgentKind> devidos = agentes_devidos(anterior, config.relogio->unix_seconds());
  if (devidos.empty()) return false;
  std::vector<std::pair<AgentKind, std::vector<ModeloConhecido>>> resultados;
  for (AgentKind k : devidos) {
    if (parar) break;
    resultados.emplace_back(k, config.sondar(k, parar));
  }
  // The clock is read again because probes take time: a pass begun at 1,000 whose probes need 40 s
  // stamps its readings 1,040.
  const ModelosLidos novo = merge_model_readings(anterior, resultados, config.relogio->unix_seconds());
  if (novo == anterior) return false;
  // A failed write is only logged. The live catalogue still gets the new lists, while the file
  // keeps the old readings, so the same agents are due at the next pass.
  if (auto gravado = write_modelos_lidos(config.arquivo, novo); !gravado) {
    std::cerr << fmt::format("catalogo-vivo: erro ao gravar modelos.json: {}\n", gravado.error().texto);
  }
  load_live_catalogue(novo, *config.catalogo);
  if (config.ao_mudar) config.ao_mudar();
  return true;
}

CatalogoThread::CatalogoThread(CatalogoConfig config) : config_(std::move(config)) {
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    while (!parar_) {
      // The mutex is free during the pass, which can last minutes; holding it would block `parar`
      // until the pass ended.
      lock.unlock();
      run_round("app_lib::catalogo", "do catálogo", [this] { passo_catalogo(config_, parando_); });
      lock.lock();
      // The predicate ends the wait early on a stop and ignores spurious wake-ups.
      acordar_.wait_for(lock, kIntervalo, [this] { return parar_; });
    }
  });
}

CatalogoThread::~CatalogoThread() {
  parar();
  if (thread_.joinable()) thread_.join();
}

void CatalogoThread::parar() {
  // Set before taking the mutex, so a running probe sees it at its next poll. `parar_` changes
  // under the mutex, so the thread cannot miss the notification between testing it and falling
  // asleep.
  parando_ = true;
  std::lock_guard lock(mutex_);
  parar_ = true;
  acordar_.notify_all();
}

}  // namespace morvik::agents
