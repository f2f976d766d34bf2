/*
 * Passes a task effect to the not-executed log under the run's mission.
 */
#include "desktop/missoes/efeitos_tarefa.hpp"

namespace morvik::missoes {

void run_task_effect(EffectRun& run, const maestro::MissionEffect& effect) {
  log_effect_not_executed(run.mission, effect);
}

}  // namespace morvik::missoes
