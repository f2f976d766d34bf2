#pragma once
#include <optional>
#include <string>

#include "core/maestro/mission.hpp"
#include "core/maestro/mission_event.hpp"

namespace morvik::maestro {

// Why the user may not do this now, or what they must confirm first (then
// the same event comes back with `force`), in the UI language; none when the
// event may be sent. Never changes the mission.
std::optional<std::string> check_mission_event(const Mission& mission, const MissionEvent& event);

}  // namespace morvik::maestro
