#pragma once
// A mission from its tab to a ready plan: creating it, starting the maestro
// in a pane of its own with the planner prompt, asking for another plan, the
// planning watch over the plan files, and what a maestro's end or failed
// start leaves on the mission. Commands answer the mission's view or an
// error text in the UI's language.
#include <cstdint>
#include <filesystem>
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

// Starts the maestro's agent in its pane (100×30, in the project folder, with
// the maestro's model and effort); a pane whose terminal runs stays as it is.
Resultado<void> launch_maestro(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                               const std::string& pane, const std::filesystem::path& project, AgentKind agente);

// Puts a failed launch on the mission and announces it; gives the text back.
std::string record_maestro_failure(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                   const std::string& text);

// One pass of the planning watch over every open mission: the panes its
// findings close, the feedback it types, the views it announces.
void watch_plans_tick(estado::AppState& st, const MissionHandle& h);

// A maestro pane's terminal ended: a planning mission whose maestro it was
// says so and forgets the pane.
void on_maestro_pane_exit(const MissionHandle& h, estado::AppState& st, const std::string& pane);

// `mission_new`, `mission_plan`, `mission_replan` and `missions`.
void registrar_comandos_de_planejamento(comandos::Comandos& comandos);

}  // namespace morvik::missoes
