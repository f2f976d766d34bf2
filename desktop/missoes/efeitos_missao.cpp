/*
 * Passes a mission effect to the not-executed log under the run's mission.
 */
#include "desktop/missoes/efeitos_missao.hpp"

namespace morvik::missoes {

void run_mission_effect(EffectRun& run, const maestro::MissionEffect& effect) {
  log_effect_not_executed(run.mission, effect);
}

}  // namespace morvik::missoes
