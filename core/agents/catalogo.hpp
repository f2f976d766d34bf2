#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/agents/models.hpp"
#include "core/agents/opencode_start_gate.hpp"
#include "core/base/agent_kind.hpp"
#include "core/base/clock.hpp"
#include "core/base/erro.hpp"
#include "core/base/json.hpp"

namespace morvik::usage {
class SessaoSonda;
}

namespace morvik::agents {

// One agent's model list as its command line reported it, and when.
struct LeituraAgente {
  std::int64_t lido_em = 0;  // Unix seconds
  std::vector<ModeloConhecido> modelos;
  bool operator==(const LeituraAgente&) const = default;
};

// The content of "modelos.json": readings by agent name. Names that are no
// agent kind are kept as they are but never reach the live catalogue.
struct ModelosLidos {
  std::map<std::string, LeituraAgente> agentes;
  bool operator==(const ModelosLidos&) const = default;
};

std::optional<ModelosLidos> ler_modelos_lidos(const std::filesystem::path& arquivo);
// Pretty-printed through "modelos.json.tmp", forced to disk, then renamed over the file.
Resultado<void> write_modelos_lidos(const std::filesystem::path& arquivo, const ModelosLidos& lidos);
void load_live_catalogue(const ModelosLidos& lidos, LiveCatalogue& catalogo = live_catalogue());
// The latest reading's instant; none without a readable file or readings.
std::optional<std::int64_t> catalogo_lido_em(const std::filesystem::path& arquivo);

// The agents whose reading is missing or a day old (86,400 s or more), in
// the order claude, codex, antigravity, opencode.
std::vector<AgentKind> agentes_devidos(const ModelosLidos& anterior, std::int64_t agora);

// The previous readings with every non-empty new list stamped `agora`; an
// empty list (a failed probe) keeps the agent's previous reading.
ModelosLidos merge_model_readings(ModelosLidos anterior,
                                  const std::vector<std::pair<AgentKind, std::vector<ModeloConhecido>>>& resultados,
                                  std::int64_t agora);

// Where the running Claude Code model probe is kept, so the program's exit
// can cancel it.
struct VagaSonda {
  std::mutex mutex;
  std::shared_ptr<usage::SessaoSonda> sessao;
};

// A program's standard output when it exits with 0 within `limite`; its
// whole process tree ends with it. Setting `parar` ends it at once, with
// nothing, so quitting never waits for a probe that hangs.
std::optional<std::string> run_cli_probe(const std::string& programa, const std::vector<std::string>& args,
                                         std::chrono::milliseconds limite, const std::atomic<bool>& parar);

// Claude Code's models from its "/model" menu, read in a hidden terminal
// working in `pasta`; empty when the probe fails.
std::vector<ModeloConhecido> probe_claude_models(const std::filesystem::path& pasta, VagaSonda& vaga);

// Asks one agent for its models (empty on failure): Claude Code through its
// menu, the others through their "models" commands; OpenCode's apart from
// the panes' starts of it (empty while one is starting).
std::vector<ModeloConhecido> sondar_modelos(AgentKind agente, const std::filesystem::path& pasta_sonda, VagaSonda& vaga,
                                            OpencodeStartGate& partidas, const std::atomic<bool>& parar);

struct CatalogoConfig {
  std::filesystem::path arquivo;  // modelos.json
  // Asks one agent; gives up with an empty list once `parar` is set.
  std::function<std::vector<ModeloConhecido>(AgentKind, const std::atomic<bool>& parar)> sondar;
  // After a change reached the live catalogue: migrates stored model aliases
  // and tells the UI ("catalogo-atualizado").
  std::function<void()> ao_mudar;
  LiveCatalogue* catalogo = &live_catalogue();
  const Clock* relogio = &system_clock();
};

// One pass: asks the agents that are due and, when that changed the
// readings, writes the file, updates the live catalogue and calls
// `ao_mudar`. True when something changed. Once `parar` is set no further
// agent is asked.
bool passo_catalogo(const CatalogoConfig& config, const std::atomic<bool>& parar);

// Runs a pass at once and then every hour until `parar` is called.
class CatalogoThread {
 public:
  explicit CatalogoThread(CatalogoConfig config);
  ~CatalogoThread();
  CatalogoThread(const CatalogoThread&) = delete;
  CatalogoThread& operator=(const CatalogoThread&) = delete;
  void parar();

 private:
  CatalogoConfig config_;
  std::mutex mutex_;
  std::condition_variable acordar_;
  bool parar_ = false;
  std::atomic<bool> parando_ = false;  // the running probe's stop flag, set outside the mutex's waits
  std::thread thread_;
};

}  // namespace morvik::agents

template <>
struct morvik::json::Record<morvik::agents::LeituraAgente> {
  using T = morvik::agents::LeituraAgente;
  static constexpr std::string_view name = "LeituraAgente";
  static constexpr auto fields = std::tuple{
      json::required("lido_em", &T::lido_em),
      json::required("modelos", &T::modelos),
  };
};

template <>
struct morvik::json::Record<morvik::agents::ModelosLidos> {
  using T = morvik::agents::ModelosLidos;
  static constexpr std::string_view name = "ModelosLidos";
  static constexpr auto fields = std::tuple{json::required("agentes", &T::agentes)};
};
