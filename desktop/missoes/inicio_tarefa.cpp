/*
 * Logs a start_task effect for the given mission and task as not executed and returns no effects;
 * state and callback go unused.
 */
#include "desktop/missoes/inicio_tarefa.hpp"

#include "desktop/missoes/efeitos.hpp"

namespace morvik::missoes {

std::vector<maestro::MissionEffect> start_task_agent(estado::AppState&, const paineis::AgentStateCallback&,
                                                     std::int64_t mission, std::uint32_t task) {
  log_effect_not_executed(mission, {.kind = maestro::EffectKind::start_task, .tarefa = task});
  return {};
}

}  // namespace morvik::missoes
