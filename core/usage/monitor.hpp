#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/clock.hpp"
#include "core/store/store.hpp"
#include "core/usage/limites.hpp"

namespace morvik::usage {

// The limits settings: alert thresholds and switches, which providers are
// read and shown in which order, and the refresh interval that decides when
// a reading is stale.
struct ConfigAlertas {
  bool alerta_80 = true;
  double limite_80 = 80.0;
  bool alerta_95 = true;
  double limite_95 = 95.0;
  bool alerta_ritmo = true;
  double limite_ritmo = 100.0;
  bool alerta_5h = true;
  double limite_5h = 95.0;
  std::vector<AgentKind> ordem{AgentKind::claude, AgentKind::codex, AgentKind::antigravity};
  std::uint32_t intervalo_min = 5;
};

ConfigAlertas config_alertas_padrao();

// One provider's current state: the windows of its last good reading, the
// outcome of its last attempt (none: read), and whether that is stale.
struct EstadoProvedor {
  AgentKind provedor = AgentKind::claude;
  std::vector<JanelaLida> janelas;
  std::optional<ErroSonda> resultado;
  std::int64_t lido_em = 0;
  bool desatualizada = false;

  bool operator==(const EstadoProvedor&) const = default;
};

// Reads the agents' usage limits on request and keeps them: every window read
// is a row of `uso_leitura` (30 days kept), the last outcome of each provider
// is remembered while the process runs. Every operation may run on any thread.
class MonitorLimites {
 public:
  virtual ~MonitorLimites() = default;

  virtual void atualizar(AgentKind provedor) = 0;
  virtual std::vector<EstadoProvedor> ler() = 0;
  virtual void fechar_sonda(AgentKind provedor) = 0;
  virtual void limpar_texto(AgentKind provedor) = 0;
  // The default settings with this interval.
  virtual void definir_intervalo(std::uint32_t minutos) = 0;
  // The alerts not given before, recorded as given.
  virtual std::vector<AvisoLimite> avisos() = 0;
  // Hangs every probe's CLI up at once and returns once each has quit or
  // was killed after the one grace they share.
  virtual void cancelar_sondas() = 0;
};

// Claude Code and the Antigravity CLI are probed in `pasta_sonda`, Codex is
// read from "~/.codex/sessions". A database that does not open is replaced by
// one in memory.
std::shared_ptr<MonitorLimites> criar_monitor_limites(const std::filesystem::path& banco,
                                                      const std::filesystem::path& pasta_sonda, ConfigAlertas config,
                                                      const Clock& relogio = system_clock());

// The program `nome` found on PATH, in ~/.local/bin or ~/.claude/local.
std::optional<std::string> achar_comando_cli(std::string_view nome);

// Weighted tokens a provider used between two instants (seconds, both ends
// included): input + output + cache writes + a tenth of cache reads.
std::int64_t tokens_ponderados(store::Store& store, AgentKind provedor, std::int64_t de, std::int64_t ate);

// The used percentage a window has likely reached by `agora`, extrapolated
// from the rise between its last two readings of one period and the tokens
// used since; none when the history does not allow it.
std::optional<double> historico_janela(store::Store& store, AgentKind provedor, std::string_view janela,
                                       std::int64_t agora);

}  // namespace morvik::usage
