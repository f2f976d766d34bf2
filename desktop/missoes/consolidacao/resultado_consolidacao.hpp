#pragma once
#include <cstdint>
#include <vector>

#include "core/maestro/mission_event.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"

// What the consolidation agent and the final acceptance leave behind, turned
// into the mission's next event.
namespace morvik::missoes {

// Reads the consolidation agent's ".morvik/consolidacao.json" once the
// consolidation by agent awaits it, checks the integration worktree when the
// agent reports it ready, and feeds the outcome. A file still being written
// waits for the next look while the agent runs (`agent_ended` false); once it
// has ended, a missing or cut file is the outcome.
void consolidation_result(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                          bool agent_ended);

// The end of the consolidation pane's terminal: the final acceptance's exit
// code, or the consolidation agent's result; then "mission-changed".
void on_consolidation_pane_exit(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission);

}  // namespace morvik::missoes
