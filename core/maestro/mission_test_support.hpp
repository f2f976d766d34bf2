#pragma once
// Builders and printers shared by the mission tests (header only, so nothing
// of it lands in the library).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/maestro/mission.hpp"
#include "core/maestro/mission_event.hpp"
#include "core/maestro/mission_rules.hpp"

namespace morvik::maestro::test {

inline constexpr std::array<std::string_view, 49> kEventNames = {
    "plan_ready", "start_execution", "cancel", "agent_started", "preparation_failed",
    "started_in_dependency_merge", "dependency_merge_failed", "resume_dependency_merge", "agent_state_changed",
    "author_notice", "deliver_notices", "notices_delivered", "task_result", "result_with_open_merge",
    "exited_without_result", "retry_task", "paused_for_usage", "continue_despite_usage", "switch_paused_agent",
    "usage_available", "mark_ready", "resume", "acceptance_result", "rerun_acceptance", "approve", "unapprove",
    "request_changes", "discard", "consolidate", "consolidation_ready", "consolidation_blocked",
    "consolidation_without_agent", "final_acceptance_result", "consolidation_finished", "adjust_consolidation",
    "rerun_final_acceptance", "task_integrated", "integration_conflict", "use_consolidation_agent",
    "back_to_review", "back_to_review_done", "land", "landed", "landing_conflict", "conflict_resolved",
    "abort_conflict", "cleanup", "cleanup_done", "operation_failed",
};

inline constexpr std::array<std::string_view, 17> kEffectNames = {
    "deliver_notice", "start_task", "send_prompt", "stop_task_agent", "run_acceptance", "send_adjustment",
    "prepare_integration", "start_consolidation_agent", "send_consolidation_resources", "run_final_acceptance",
    "send_consolidation_adjustment", "integrate_task", "open_conflict_agent", "leave_integration",
    "perform_landing", "perform_cleanup", "save",
};

// The kinds whose `tarefa` names a task.
inline bool effect_names_task(EffectKind kind) {
  switch (kind) {
    case EffectKind::deliver_notice:
    case EffectKind::start_task:
    case EffectKind::send_prompt:
    case EffectKind::stop_task_agent:
    case EffectKind::run_acceptance:
    case EffectKind::send_adjustment:
    case EffectKind::integrate_task:
      return true;
    default:
      return false;
  }
}

// "start_task 1, run_acceptance 2, save": kinds with their task, texts left out.
inline std::string describe(const std::vector<MissionEffect>& effects) {
  std::string out;
  for (const MissionEffect& effect : effects) {
    if (!out.empty()) out += ", ";
    out += kEffectNames[static_cast<std::size_t>(effect.kind)];
    if (effect_names_task(effect.kind)) out += " " + std::to_string(effect.tarefa);
  }
  return out;
}

inline PlannedTask planned(std::uint32_t id, std::vector<std::uint32_t> depende_de = {},
                           std::optional<std::string> aceite = std::nullopt,
                           std::vector<std::string> recursos = {}) {
  return PlannedTask{.id = id,
                     .titulo = "tarefa " + std::to_string(id),
                     .descricao = "faça " + std::to_string(id),
                     .depende_de = std::move(depende_de),
                     .aceite = std::move(aceite),
                     .recursos = std::move(recursos)};
}

// A mission taken through plan_ready and start_execution by the rules.
inline Mission started_mission(std::vector<PlannedTask> tarefas, std::uint32_t paralelo = 3,
                               std::vector<Recurso> recursos = {}) {
  Mission mission{.id = 7, .paralelo = paralelo};
  run_mission_event(mission, ev::plan_ready{.tarefas = std::move(tarefas), .recursos = std::move(recursos)});
  run_mission_event(mission, ev::start_execution{});
  return mission;
}

inline const Task& task_of(const Mission& mission, std::uint32_t id) { return *mission_task(mission, id); }

}  // namespace morvik::maestro::test
