#pragma once
// The steps and per-event rules behind advance_mission; not part of the
// library's public face.
#include <optional>
#include <string>
#include <vector>

#include "core/maestro/mission.hpp"
#include "core/maestro/mission_event.hpp"

namespace morvik::maestro::rules {

using Effects = std::vector<MissionEffect>;

void add(Effects& effects, EffectKind kind, std::uint32_t tarefa = 0, std::string texto = {});

// New state; the dependency-merge bookkeeping goes; a given resumo replaces
// the old one; motivo is always replaced.
void set_task_state(Task& task, TaskState estado, std::optional<std::string> resumo, std::optional<std::string> motivo);

// How a task's agent run ended: the state, and the summary and reason to keep.
struct Outcome {
  TaskState estado;
  std::optional<std::string> resumo;
  std::optional<std::string> motivo;
};
// Records the outcome (pronta moves on to testando or em_revisao at once),
// then queues and starts whatever may start now.
void finish_task_as(Mission& mission, Task& task, Outcome outcome, Effects& effects);

// aguardando tasks whose dependencies are all done become na_fila.
bool queue_ready_tasks(Mission& mission);
// Starts queued tasks, lowest `ordem` first, while slots and resources allow.
bool start_queued_tasks(Mission& mission, Effects& effects);

// Sends the task back to work with an adjustment, warning about dependents
// that already started from its current version.
void request_adjustment(Mission& mission, Task& task, std::string text, Effects& effects);

// Forgets every delivery of notices to the task, so it gets them again.
void forget_deliveries(Mission& mission, std::uint32_t id);

// Consolidation steps.
void integrate_next(Mission& mission, Effects& effects);
void integrated_back_to_approved(Mission& mission);
void abandon_integration(Mission& mission, Effects& effects);
void begin_cleanup(Mission& mission, MissionState back_to, Effects& effects);

// Planning and execution.
bool apply(Mission& mission, ev::plan_ready&& event, Effects& effects);
bool apply(Mission& mission, ev::start_execution&& event, Effects& effects);
bool apply(Mission& mission, ev::cancel&& event, Effects& effects);
bool apply(Mission& mission, ev::author_notice&& event, Effects& effects);
bool apply(Mission& mission, ev::resume&& event, Effects& effects);

// Task events: called only while the mission is executando, with the task
// the event names.
bool apply(Mission& mission, Task& task, ev::agent_started&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::preparation_failed&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::started_in_dependency_merge&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::dependency_merge_failed&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::resume_dependency_merge&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::agent_state_changed&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::deliver_notices&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::notices_delivered&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::task_result&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::result_with_open_merge&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::exited_without_result&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::retry_task&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::paused_for_usage&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::continue_despite_usage&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::switch_paused_agent&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::usage_available&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::mark_ready&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::acceptance_result&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::rerun_acceptance&& event, Effects& effects);

// Review.
bool apply(Mission& mission, Task& task, ev::approve&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::unapprove&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::request_changes&& event, Effects& effects);
bool apply(Mission& mission, Task& task, ev::discard&& event, Effects& effects);

// Consolidation, landing and cleanup.
bool apply(Mission& mission, ev::consolidate&& event, Effects& effects);
bool apply(Mission& mission, ev::consolidation_ready&& event, Effects& effects);
bool apply(Mission& mission, ev::consolidation_blocked&& event, Effects& effects);
bool apply(Mission& mission, ev::consolidation_without_agent&& event, Effects& effects);
bool apply(Mission& mission, ev::final_acceptance_result&& event, Effects& effects);
bool apply(Mission& mission, ev::consolidation_finished&& event, Effects& effects);
bool apply(Mission& mission, ev::adjust_consolidation&& event, Effects& effects);
bool apply(Mission& mission, ev::rerun_final_acceptance&& event, Effects& effects);
bool apply(Mission& mission, ev::task_integrated&& event, Effects& effects);
bool apply(Mission& mission, ev::integration_conflict&& event, Effects& effects);
bool apply(Mission& mission, ev::use_consolidation_agent&& event, Effects& effects);
bool apply(Mission& mission, ev::back_to_review&& event, Effects& effects);
bool apply(Mission& mission, ev::back_to_review_done&& event, Effects& effects);
bool apply(Mission& mission, ev::land&& event, Effects& effects);
bool apply(Mission& mission, ev::landed&& event, Effects& effects);
bool apply(Mission& mission, ev::landing_conflict&& event, Effects& effects);
bool apply(Mission& mission, ev::conflict_resolved&& event, Effects& effects);
bool apply(Mission& mission, ev::abort_conflict&& event, Effects& effects);
bool apply(Mission& mission, ev::cleanup&& event, Effects& effects);
bool apply(Mission& mission, ev::cleanup_done&& event, Effects& effects);
bool apply(Mission& mission, ev::operation_failed&& event, Effects& effects);

}  // namespace morvik::maestro::rules
