#pragma once
#include "desktop/missoes/motor/efeitos.hpp"

namespace morvik::missoes {

// The task effects: deliver_notice, send_prompt, stop_task_agent,
// run_acceptance and send_adjustment.
void run_task_effect(EffectRun& run, const maestro::MissionEffect& effect);

}  // namespace morvik::missoes
