#pragma once
// A mission from its tab to a ready plan, as the page asks for it: creating
// it, starting the maestro in a pane of its own with the planner prompt, and
// asking for another plan. Commands answer the mission's view or an error
// text in the UI's language.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/dados/registros.hpp"
#include "desktop/missoes/motor/motor.hpp"

namespace morvik::missoes {

Resultado<MissionView> mission_new(estado::AppState& st, const MissionHandle& h, std::int64_t project_id);
Resultado<MissionView> mission_plan(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                    const std::string& pedido, AgentKind agente,
                                    const std::optional<std::vector<std::string>>& anexos);
Resultado<MissionView> mission_replan(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                      const std::string& comentario);

// `mission_new`, `mission_plan`, `mission_replan` and `missions`.
void registrar_comandos_de_planejamento(comandos::Comandos& comandos);

}  // namespace morvik::missoes
