/*
 * Works through the effects the mission rules ask for, one at a time. Each is routed by its kind
 * to a task step or a mission step, and a step may append follow-up effects to the same queue, so
 * the loop ends only once the queue has run dry.
 */
#include "desktop/missoes/motor/efeitos.hpp"

#include "desktop/missoes/motor/efeitos_missao.hpp"
#include "desktop/missoes/motor/efeitos_tarefa.hpp"
#include "desktop/missoes/tarefa/inicio_tarefa.hpp"

namespace morvik::missoes {
namespace {

using maestro::EffectKind;

// With a worker callback the start is handed over and adds nothing to this queue; without one it
// runs right here and its effects join the queue.
void start_task(EffectRun& run, const maestro::MissionEffect& effect) {
  if (run.callbacks.stopping()) return;
  if (run.callbacks.spawn_mission_worker) {
    run.callbacks.spawn_mission_worker(run.mission, effect.tarefa);
    return;
  }
  run.queue_back(start_task_agent(run.st, run.callbacks, run.mission, effect.tarefa));
}

void run_effect(EffectRun& run, const maestro::MissionEffect& effect) {
  switch (effect.kind) {
    case EffectKind::save: return;
    case EffectKind::start_task: return start_task(run, effect);
    case EffectKind::deliver_notice:
    case EffectKind::send_prompt:
    case EffectKind::stop_task_agent:
    case EffectKind::run_acceptance:
    case EffectKind::send_adjustment: return run_task_effect(run, effect);
    case EffectKind::prepare_integration:
    case EffectKind::start_consolidation_agent:
    case EffectKind::send_consolidation_resources:
    case EffectKind::run_final_acceptance:
    case EffectKind::send_consolidation_adjustment:
    case EffectKind::integrate_task:
    case EffectKind::open_conflict_agent:
    case EffectKind::leave_integration:
    case EffectKind::perform_landing:
    case EffectKind::perform_cleanup: return run_mission_effect(run, effect);
  }
}

}  // namespace

void EffectRun::queue_back(std::vector<maestro::MissionEffect> effects) {
  for (auto& effect : effects) queue.push_back(std::move(effect));
}

void apply_mission_effects(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                           std::vector<maestro::MissionEffect> effects) {
  EffectRun run{st, callbacks, mission};
  run.queue_back(std::move(effects));
  while (!run.queue.empty()) {
    // Taken off before it runs, so what the step appends lands behind the waiting effects: with A
    // and B queued and A adding C, the order is A, B, C.
    const auto effect = std::move(run.queue.front());
    run.queue.pop_front();
    run_effect(run, effect);
  }
  emit_mission_view(st, callbacks, mission);
}

}  // namespace morvik::missoes
