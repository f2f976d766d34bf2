#pragma once
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor.hpp"

namespace morvik::missoes {

// The supervisor pass of the agent watch: reads what running missions' task
// agents left behind (preparation markers, result files), follows their
// states, ends usage pauses whose time came, hands out pending author
// notices, refreshes the coordination reading, and feeds each finding to
// the rules. Never fails.
void watch_missions_tick(estado::AppState& st, const MissionCallbacks& callbacks);

}  // namespace morvik::missoes
