#pragma once
// The effect executor: the one place where what the rules asked for is done.
// Effects run in order from a queue that grows at the back, so the effects a
// step produces run after everything already queued. Each step looks the
// mission up again; a mission no longer open ends that step.
#include <cstdint>
#include <deque>
#include <vector>

#include "core/maestro/mission_event.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"

namespace morvik::missoes {

// One call of the executor, as its steps see it.
struct EffectRun {
  estado::AppState& st;
  const MissionCallbacks& callbacks;
  std::int64_t mission;
  std::deque<maestro::MissionEffect> queue{};

  void queue_back(std::vector<maestro::MissionEffect> effects);
};

// Runs every effect, then emits "mission-changed" once while the mission is
// open (an empty list too). Never fails: each step handles its own failure.
void apply_mission_effects(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                           std::vector<maestro::MissionEffect> effects);

}  // namespace morvik::missoes
