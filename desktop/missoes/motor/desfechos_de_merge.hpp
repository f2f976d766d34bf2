#pragma once
#include <cstdint>
#include <set>

#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"

// The integration merges a restart found open: settled on a thread of their
// own, their outcomes handed to the mission watcher through the registry's
// inbox.
namespace morvik::missoes {

// Starts one detached thread that settles, one after the other, the open
// merge of every mission stopped in an integration conflict: concluded when
// nothing is left in conflict, aborted only for a mission without a
// consolidation and only while none of the conflict's recorded files was
// touched, else left open. The thread reaches nothing but the inbox.
// Returns the missions it took; none started no thread.
std::set<std::int64_t> start_restart_merge_worker(estado::AppState& st);

// Takes every outcome out of the inbox and applies each to its mission while
// it is still open and in an integration conflict; others are dropped.
void apply_merge_outcomes(estado::AppState& st, const MissionCallbacks& callbacks);

}  // namespace morvik::missoes
