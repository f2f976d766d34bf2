#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/usage/limites.hpp"
#include "core/usage/monitor.hpp"

namespace morvik::usage {

// The alerts the providers' current states raise, not given before (within
// 1800 s of the same reset), in state and window order: "5h-95" for the
// session window; "95" or else "80", and "ritmada" when the weekly pace would
// use more than the whole window, for weekly windows. Stale or failed states
// and windows without a reset instant raise nothing.
std::vector<AvisoLimite> limit_alerts(const std::vector<EstadoProvedor>& estados, const ConfigAlertas& config,
                                      const std::vector<AvisoLimite>& dados, std::int64_t agora);

// The alert's text in the UI language; the run-out time only when it comes
// before the reset.
std::string texto_aviso(AgentKind provedor, const JanelaLida& janela, std::string_view nivel, std::int64_t reinicia_em,
                        std::int64_t agora, bool acaba_antes, std::int64_t acaba_em);

// (title, text) of each alert's notification: the product name and the text.
std::vector<std::pair<std::string, std::string>> notificacoes_dos_avisos(const std::vector<AvisoLimite>& avisos);

}  // namespace morvik::usage
