#pragma once
#include <cstdint>

#include "core/base/erro.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"

// Continue and Abort on a merge a mission left open on conflicts, while
// integrating a task or while landing. One operation at a time per mission.
namespace morvik::missoes {

// Commits the resolved merge (or takes a merge the user committed by hand),
// records its commit, closes the conflict shell and moves the mission on.
Resultado<MissionView> mission_conflict_continue(estado::AppState& st, const MissionCallbacks& callbacks,
                                                 std::int64_t mission);

// Aborts the open merge, closes the conflict shell and gives the conflict up.
Resultado<MissionView> mission_conflict_abort(estado::AppState& st, const MissionCallbacks& callbacks,
                                              std::int64_t mission);

}  // namespace morvik::missoes
