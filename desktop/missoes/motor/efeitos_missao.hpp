#pragma once
#include "desktop/missoes/motor/efeitos.hpp"

namespace morvik::missoes {

// The effects of consolidation, integration, landing and cleanup.
void run_mission_effect(EffectRun& run, const maestro::MissionEffect& effect);

}  // namespace morvik::missoes
