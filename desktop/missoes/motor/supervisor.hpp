#pragma once
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"

namespace morvik::missoes {

// The supervisor pass of the agent watch: applies the merge outcomes a
// restart settled, reads what running missions' agents left behind
// (preparation markers, task and consolidation results), follows the task
// agents' states, ends usage pauses whose time came, hands out pending
// author notices, refreshes the coordination reading, and feeds each finding
// to the rules. Never fails.
void watch_missions_tick(estado::AppState& st, const MissionCallbacks& callbacks);

// Whether the task waits for the user because its agent ended its turn
// without writing its result, as the pass found and said in its `motivo`.
bool waits_on_turn_without_result(const maestro::Task& task);

}  // namespace morvik::missoes
