/*
 * Routes one mission event to its rule and gathers the effects that follow. The variant is
 * unpacked by type, events aimed at a task are first checked against the mission, and a change
 * ends in one save.
 */
#include "core/maestro/mission_rules.hpp"

#include <utility>

#include "core/maestro/rules_internal.hpp"

namespace morvik::maestro {

bool advance_mission(Mission& mission, MissionEvent event, std::vector<MissionEffect>& effects) {
  return std::visit(
      [&](auto&& e) -> bool {
        using Event = std::decay_t<decltype(e)>;
        // Decided per event type at compile time: a matching overload that takes a Task means the
        // event must name one.
        if constexpr (requires(Task & task) { rules::apply(mission, task, Event{}, effects); }) {
          if (mission.estado != MissionState::executando) return false;
          Task* task = mission_task(mission, e.tarefa);
          if (task == nullptr) return false;
          return rules::apply(mission, *task, std::move(e), effects);
        } else {
          return rules::apply(mission, std::move(e), effects);
        }
      },
      std::move(event));
}

std::vector<MissionEffect> run_mission_event(Mission& mission, MissionEvent event) {
  std::vector<MissionEffect> effects;
  if (advance_mission(mission, std::move(event), effects)) effects.push_back({.kind = EffectKind::save});
  return effects;
}

}  // namespace morvik::maestro
