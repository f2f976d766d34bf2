#pragma once
// The maestro's pane while a mission plans: its agent started, a failed start
// put on the mission, the planning watch over the plan files the maestro
// writes, and the pane's end.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"

namespace morvik::missoes {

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

}  // namespace morvik::missoes
