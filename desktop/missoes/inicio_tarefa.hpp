#pragma once
#include <cstdint>
#include <vector>

#include "core/maestro/mission_event.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/lancamento.hpp"

namespace morvik::missoes {

// Starts a task's agent in its worktree behind the task's preparation
// script, unless the agent's usage is at its limit, and returns the effects
// of the events the start fed. The agent counts as started once the
// supervisor sees the script's marker.
std::vector<maestro::MissionEffect> start_task_agent(estado::AppState& st, const paineis::AgentStateCallback& on_state,
                                                     std::int64_t mission, std::uint32_t task);

}  // namespace morvik::missoes
