#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/maestro/mission.hpp"
#include "core/store/store.hpp"

// Whether a mission task may start now, judged by the latest limit readings
// of its agent's provider.
namespace morvik::usage {

struct ResumoUsoProvedor {
  std::vector<std::pair<std::string, double>> janelas{};  // estimates of windows read over 600 s ago
  bool tem_max = false;
  double max_pct = 0;
};

// One window of a provider that has not renewed since it was read.
struct JanelaVigente {
  std::string janela{};
  std::string origem{};  // "estimado" or "oficial"
  double pct = 0;
  std::optional<std::int64_t> reinicia_em{};
};

// The limit at which a provider's tasks are held back when its settings say none.
inline constexpr double kLimiteMaestroPadrao = 90;

// "5h", "semanal" and the per-model weekly windows "semanal:<model>".
bool janela_conta(std::string_view janela);

// The provider's current windows, in reading order; a window read over 600 s
// ago takes its estimate from `janelas` when there is one.
std::vector<JanelaVigente> collect_limit_labels(const std::vector<store::UsoLeituraRow>& leituras,
                                                std::string_view provedor, std::int64_t agora,
                                                const std::vector<std::pair<std::string, double>>& janelas);

// The estimates for the provider's windows read over 600 s ago.
std::vector<std::pair<std::string, double>> collect_limit_windows(store::Store& store,
                                                                  const std::vector<store::UsoLeituraRow>& leituras,
                                                                  std::string_view provedor, std::int64_t agora);

ResumoUsoProvedor resumo_uso_provedor(store::Store& store, std::string_view provedor,
                                      const std::vector<store::UsoLeituraRow>& leituras, std::int64_t agora);

// The pause for a task of that agent, or none when it may start. Reads the
// store only; the caller runs the ingestion first and holds the store's lock.
// Antigravity and OpenCode tasks are never held back and read nothing.
std::optional<maestro::PausaUso> verificar_pausa_uso(store::Store& store, AgentKind agente, std::int64_t agora);

}  // namespace morvik::usage
