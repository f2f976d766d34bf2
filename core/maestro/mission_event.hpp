#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/maestro/mission.hpp"

namespace morvik::maestro {

// What a task's agent reported in its result file.
enum class TaskResultStatus { pronta, bloqueada, falhou };

// Everything that can happen to a mission, one struct per kind, named as the
// kind. Task ids name a task of the mission; an unknown one is ignored.
namespace ev {

struct plan_ready {
  std::vector<PlannedTask> tarefas{};
  std::vector<Recurso> recursos{};
};
struct start_execution {};
struct cancel {};
struct agent_started {
  std::uint32_t tarefa = 0;
};
struct preparation_failed {
  std::string motivo{};
  std::uint32_t tarefa = 0;
};
struct started_in_dependency_merge {
  std::vector<std::string> merges_pendentes{};
  std::uint32_t tarefa = 0;
};
struct dependency_merge_failed {
  std::uint32_t tarefa = 0;
};
struct resume_dependency_merge {
  std::vector<std::string> merges_pendentes{};
  std::vector<std::string> marcadores{};
  std::uint32_t tarefa = 0;
  std::optional<AgentKind> agente{};
};
struct agent_state_changed {
  std::uint32_t tarefa = 0;
  TaskState estado = TaskState::trabalhando;
};
struct author_notice {
  std::string texto{};
  std::int64_t em = 0;
};
struct deliver_notices {
  std::uint32_t tarefa = 0;
};
struct notices_delivered {
  std::uint32_t tarefa = 0;
};
struct task_result {
  std::string resumo{};
  std::uint32_t tarefa = 0;
  TaskResultStatus status = TaskResultStatus::pronta;
};
struct result_with_open_merge {
  std::string resumo{};
  std::uint32_t tarefa = 0;
};
struct exited_without_result {
  std::uint32_t tarefa = 0;
};
struct retry_task {
  std::uint32_t tarefa = 0;
  std::optional<AgentKind> agente{};
};
struct paused_for_usage {
  PausaUso pausa{};
  std::uint32_t tarefa = 0;
};
struct continue_despite_usage {
  std::uint32_t tarefa = 0;
};
struct switch_paused_agent {
  std::uint32_t tarefa = 0;
  AgentKind agente = AgentKind::claude;
};
struct usage_available {
  std::uint32_t tarefa = 0;
};
struct mark_ready {
  std::uint32_t tarefa = 0;
};
struct resume {};
struct acceptance_result {
  std::optional<std::int32_t> codigo{};  // absent when no exit code was found
  std::uint32_t tarefa = 0;
  bool sem_saida = false;  // the command printed nothing
};
struct rerun_acceptance {
  std::uint32_t tarefa = 0;
};
struct approve {
  std::uint32_t tarefa = 0;
  bool force = false;  // the user confirmed approving a failed acceptance
};
struct unapprove {
  std::uint32_t tarefa = 0;
};
struct request_changes {
  std::string comentario{};
  std::uint32_t tarefa = 0;
};
struct discard {
  std::uint32_t tarefa = 0;
  bool force = false;  // the user confirmed that the dependents go too
};
struct consolidate {};
struct consolidation_ready {
  std::string resumo{};
};
struct consolidation_blocked {
  std::string motivo{};
};
struct consolidation_without_agent {};
struct final_acceptance_result {
  std::optional<std::int32_t> codigo{};
  bool sem_saida = false;
};
struct consolidation_finished {};
struct adjust_consolidation {
  std::string texto{};
};
struct rerun_final_acceptance {};
struct task_integrated {
  std::uint32_t tarefa = 0;
};
struct integration_conflict {
  std::vector<std::string> arquivos{};
  std::uint32_t tarefa = 0;
};
struct use_consolidation_agent {};
struct back_to_review {};
struct back_to_review_done {};
struct land {};
struct landed {};
struct landing_conflict {
  std::vector<std::string> arquivos{};
};
struct conflict_resolved {};
struct abort_conflict {};
struct cleanup {};
struct cleanup_done {};
struct operation_failed {
  std::string erro{};  // already in the UI language
};

}  // namespace ev

// The alternatives keep the kinds' fixed order, so `index()` is the kind's number.
using MissionEvent =
    std::variant<ev::plan_ready, ev::start_execution, ev::cancel, ev::agent_started, ev::preparation_failed,
                 ev::started_in_dependency_merge, ev::dependency_merge_failed, ev::resume_dependency_merge,
                 ev::agent_state_changed, ev::author_notice, ev::deliver_notices, ev::notices_delivered,
                 ev::task_result, ev::result_with_open_merge, ev::exited_without_result, ev::retry_task,
                 ev::paused_for_usage, ev::continue_despite_usage, ev::switch_paused_agent, ev::usage_available,
                 ev::mark_ready, ev::resume, ev::acceptance_result, ev::rerun_acceptance, ev::approve, ev::unapprove,
                 ev::request_changes, ev::discard, ev::consolidate, ev::consolidation_ready, ev::consolidation_blocked,
                 ev::consolidation_without_agent, ev::final_acceptance_result, ev::consolidation_finished,
                 ev::adjust_consolidation, ev::rerun_final_acceptance, ev::task_integrated, ev::integration_conflict,
                 ev::use_consolidation_agent, ev::back_to_review, ev::back_to_review_done, ev::land, ev::landed,
                 ev::landing_conflict, ev::conflict_resolved, ev::abort_conflict, ev::cleanup, ev::cleanup_done,
                 ev::operation_failed>;
static_assert(std::variant_size_v<MissionEvent> == 49);

// What the application is to do next, in the order given.
enum class EffectKind {
  deliver_notice,                 // tarefa, texto: type the author notice into the task's pane
  start_task,                     // tarefa: worktree, usage check, preparation, agent
  send_prompt,                    // tarefa: type the task's prompt
  stop_task_agent,                // tarefa: close the task's pane
  run_acceptance,                 // tarefa: run the acceptance command in the task's pane
  send_adjustment,                // tarefa, texto: send the adjustment to the task's agent
  prepare_integration,            // make sure the integration worktree and branch exist
  start_consolidation_agent,      // open the consolidation agent
  send_consolidation_resources,   // type the shared-resources note (never emitted by the rules)
  run_final_acceptance,           // run the mission's final acceptance command
  send_consolidation_adjustment,  // texto: send the adjustment to the consolidation agent
  integrate_task,                 // tarefa: merge the task's branch into the integration worktree
  open_conflict_agent,            // open the conflict agent on the open merge
  leave_integration,              // close the consolidation, remove the integration worktree
  perform_landing,                // merge into the target branch
  perform_cleanup,                // close the panes, remove worktrees and branches
  save,                           // save the mission
};
inline constexpr int kEffectKindCount = 17;

// `tarefa` and `texto` are meaningful only for the kinds that carry them.
struct MissionEffect {
  EffectKind kind = EffectKind::save;
  std::uint32_t tarefa = 0;
  std::string texto{};

  bool operator==(const MissionEffect&) const = default;
};

}  // namespace morvik::maestro
