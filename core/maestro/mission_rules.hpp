#pragma once
#include <vector>

#include "core/maestro/mission.hpp"
#include "core/maestro/mission_event.hpp"

namespace morvik::maestro {

// Applies one event to the mission in place and returns what to do next, in
// order, ending with one `save` when the mission changed. An event whose
// preconditions do not hold returns nothing and changes nothing; `resume`
// may return work to issue again without a `save`.
std::vector<MissionEffect> run_mission_event(Mission& mission, MissionEvent event);

// The rules themselves: appends effects and answers whether the rule for the
// event applied (for `resume`, whether the mission changed).
bool advance_mission(Mission& mission, MissionEvent event, std::vector<MissionEffect>& effects);

}  // namespace morvik::maestro
