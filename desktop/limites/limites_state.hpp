#pragma once
// The limits state: the application's third managed object. It owns the
// limits monitor, a database handle of its own (in memory when the file does
// not open), one refresh guard per provider and the periodic refresher's
// wake-able timer. Every trigger (the refresher, a focus of the main window,
// the tray, `limites_atualizar`) runs the same refresh step: each provider
// that needs it read on a thread of its own, the alerts shown while the tray
// meter exists, the display list built and sent to the page and the tray.
//
// Locks: a provider's guard is held for its whole refresh and under it the
// database lock and the monitor's own locks are taken one at a time; the
// database and timer locks are otherwise taken alone. Nothing is emitted or
// notified under any of them.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/clock.hpp"
#include "core/base/erro.hpp"
#include "core/base/evento.hpp"
#include "core/usage/exibicao.hpp"
#include "core/usage/monitor.hpp"
#include "desktop/estado/guarded.hpp"
#include "desktop/limites/limites_config.hpp"
#include "desktop/limites/wake_timer.hpp"

namespace morvik::limites {

// The limits settings as saved, and the limits as last read, to every window.
inline constexpr Evento<LimitesConfig> kLimitesConfig{"limites-config"};
inline constexpr Evento<std::vector<usage::LimiteProvedor>> kLimitesAtualizados{"limites-atualizados"};

// What a refresh reaches outside the limits: each may be called from any
// thread and must not block for long.
struct SaidasLimites {
  std::function<void(std::string_view evento, std::string payload_json)> emitir = [](std::string_view, std::string) {};
  // Whether the tray meter's icon exists.
  std::function<bool()> bandeja_ativa = [] { return false; };
  // Hands the list to the tray meter's menu and tooltip.
  std::function<void(const std::vector<usage::LimiteProvedor>&)> atualizar_bandeja =
      [](const std::vector<usage::LimiteProvedor>&) {};
  std::function<Resultado<void>(const std::string& titulo, const std::string& texto)> notificar =
      [](const std::string&, const std::string&) -> Resultado<void> { return {}; };
  // The usage ledger's ingestion, skipped when one is running.
  std::function<void()> ingerir = [] {};
};

class LimitesState {
 public:
  LimitesState(store::Store banco, std::shared_ptr<usage::MonitorLimites> monitor, std::filesystem::path pasta_sonda,
               const Clock& relogio = system_clock());
  ~LimitesState();
  LimitesState(const LimitesState&) = delete;
  LimitesState& operator=(const LimitesState&) = delete;

  // Set once at set-up, before the refresher starts.
  void set_saidas(SaidasLimites saidas) { saidas_ = std::move(saidas); }
  const SaidasLimites& saidas() const { return saidas_; }

  const std::filesystem::path pasta_sonda;
  const std::shared_ptr<usage::MonitorLimites> monitor;
  const Clock& relogio;
  estado::Guarded<store::Store> banco;
  WakeTimer timer;

  struct Guarda {
    std::mutex mutex;
    std::int64_t fim = 0;  // when this state's last refresh of the provider ended
    std::optional<std::chrono::steady_clock::time_point> inicio;  // and when it began
  };
  std::array<Guarda, 3> guardas;  // claude, codex, antigravity

  // The refresher thread and one-shot refreshes, ended and waited for by
  // `parar_atualizador_limites`.
  void iniciar_atualizador();
  void iniciar_avulsa(std::function<void()> trabalho);
  void parar();

 private:
  SaidasLimites saidas_;
  std::thread atualizador_;
  std::mutex avulsas_mutex_;
  std::condition_variable avulsas_fim_;
  int avulsas_ = 0;
  bool parado_ = false;
};

// Opens the state's own handle on `banco` (or a database in memory, with a
// warning), creates the monitor with the stored interval.
std::shared_ptr<LimitesState> criar_estado_limites(const std::filesystem::path& banco,
                                                   const std::filesystem::path& pasta_sonda,
                                                   const Clock& relogio = system_clock());

// The provider id of the limits code: "claude", "codex" or "antigravity".
std::optional<AgentKind> provedor_de_limites(std::string_view id);

LimitesConfig limites_config_ler(LimitesState& lim);
// Stores the normalised settings, restarts the refresher's wait on a new
// interval and emits "limites-config"; "Não consegui salvar: {}" on a store error.
Resultado<LimitesConfig> limites_config_salvar(LimitesState& lim, LimitesConfig config);

// The display list from the readings held, probing nothing.
std::vector<usage::LimiteProvedor> lista_limites(LimitesState& lim);

// The shared refresh step: one provider or all, forced or by freshness.
std::vector<usage::LimiteProvedor> atualizar_e_notificar(LimitesState& lim, bool forcar,
                                                         std::optional<AgentKind> so = std::nullopt);
void atualizar_provedor_se_preciso(LimitesState& lim, AgentKind provedor, bool forcar, std::uint32_t intervalo_min);

// Emits "limites-atualizados" with the list and hands it to the tray.
void emitir_limites_atualizados(LimitesState& lim, const std::vector<usage::LimiteProvedor>& lista);

Resultado<std::vector<usage::LimiteProvedor>> limites_atualizar(LimitesState& lim,
                                                                const std::optional<std::string>& provedor);

// The refresher's body: a refresh step, then a timer wait, until stopped.
void limits_loop(LimitesState& lim);

// The enabled flag of the refresher from the main window's state and the tray.
void limites_ao_mudar_janela(LimitesState& lim, bool visivel_em_frente, bool focado);
void limites_ao_mudar_bandeja(LimitesState& lim, bool ha_janela_em_frente);

}  // namespace morvik::limites
