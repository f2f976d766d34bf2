/*
 * Works out what the end of a pane's terminal means for the mission and acts on it. The pane's
 * role names its owner; ends that do not belong to the current run are dropped, and a copy of the
 * task's state plus two files in its worktree go to `setup_exit_event`. Its decision leads to an
 * event for the rules, a reopened agent, an acceptance result or the taking of the agent's result.
 * Locks are held only for each lookup, so later steps find the mission again instead of keeping
 * references to it.
 */
#include "desktop/missoes/tarefa/saida_tarefa.hpp"

#include <system_error>

#include "core/base/log.hpp"
#include "desktop/missoes/consolidacao/resultado_consolidacao.hpp"
#include "desktop/missoes/git/trabalho_no_worktree.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/resultado_tarefa.hpp"
#include "desktop/missoes/tarefa/task_completion.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "desktop/missoes/tarefa/task_worktree.hpp"

namespace morvik::missoes {
namespace {

constexpr std::string_view kConflictLog = "app_lib::commands";

// What the decision needs, copied so that it can be made after the missions lock is released.
struct EndedTask {
  maestro::TaskState state;
  AgentKind agent;
  std::filesystem::path worktree;
  bool preparo_ok = false;
  bool result_file = false;
};

// None when the end is expected, or is not this task's to handle.
std::optional<EndedTask> ended_task(estado::AppState& st, std::int64_t mission, std::uint32_t id,
                                    const std::string& pane) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return std::nullopt;
  const auto& open = found->second;
  const auto runtime = open.tarefas_vivas.find(id);
  if (runtime == open.tarefas_vivas.end()) return std::nullopt;
  // The pane must still be the one the task uses now; a task that has since been given another
  // pane is not touched by the end of this one.
  if (open.mission.estado != maestro::MissionState::executando || runtime->second.painel != pane ||
      !runtime->second.worktree) {
    return std::nullopt;
  }
  const auto* task = maestro::mission_task(open.mission, id);
  if (task == nullptr) return std::nullopt;
  const std::filesystem::path worktree(*runtime->second.worktree);
  // Both flags tell only that the file exists. What `tarefa.json` says is read later, by
  // `finish_task_result`.
  return EndedTask{task->estado, task->plano.agente, worktree, file_present(worktree, kPreparoOk),
                   file_present(worktree, kTarefaJson)};
}

// False for a task with no runtime; `ended_task` then answers none for it.
bool exit_expected(estado::AppState& st, std::int64_t mission, std::uint32_t id) {
  const auto runtime = task_runtime(st, mission, id);
  return runtime && runtime->reiniciando;
}

// The preparation stopped inside a dependency merge: the agent comes back
// to resolve it, or else the user gets a shell there.
void reopen_for_conflict(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                         std::uint32_t task, const std::string& pane, const std::filesystem::path& worktree) {
  std::optional<TaskLaunchSpec> spec;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found != missions->missions.end()) spec = task_launch_spec(found->second, task);
  }
  if (!spec) return emit_mission_view(st, callbacks, mission);
  auto pending = unmerged_branches(worktree, spec->dependency_branches);
  // Fed before the agent's request is built, so the request is made from a mission that already
  // knows of the open merge. The effects are kept back until the agent has started; if it does not
  // start, they are dropped and those of `dependency_merge_failed` run instead.
  auto kept = feed_mission_event(st, mission, maestro::ev::started_in_dependency_merge{std::move(pending), task});
  auto spawned =
      spawn_mission_pane(st, callbacks.emit_agent_state, pane,
                         task_agent_request(st, mission, task, worktree, spec->agente, spec->modelo, spec->esforco));
  if (spawned) return apply_mission_effects(st, callbacks, mission, std::move(kept));
  log::warn(kConflictLog, "agente da tarefa {} não iniciado para o conflito: {}", task, spawned.error().texto);
  auto effects = feed_mission_event(st, mission, maestro::ev::dependency_merge_failed{task});
  paineis::PaneLaunchRequest plain_shell;
  plain_shell.folder = worktree;
  auto shell = spawn_mission_pane(st, callbacks.emit_agent_state, pane, std::move(plain_shell));
  // A shell that does not open is only logged: the task has already been moved by the event, and
  // its effects run either way.
  if (!shell) log::warn(kConflictLog, "shell do conflito da tarefa {} não aberto: {}", task, shell.error().texto);
  apply_mission_effects(st, callbacks, mission, std::move(effects));
}

}  // namespace

void on_task_pane_exit(const MissionHandle& handle, estado::AppState& st, const std::string& pane,
                       std::uint32_t exit_code, std::uint64_t generation) {
  std::optional<estado::TaskPane> owner;
  std::optional<std::int64_t> consolidating;
  {
    auto roles = st.pane_roles.lock();
    const auto found = roles->find(pane);
    if (found == roles->end()) return;
    // Copied out so the roles lock is not held further. Its `started_after` sets old terminals
    // apart: with 5, ends of generation 5 or lower are ignored and 6 is handled.
    if (const auto* task_pane = std::get_if<estado::TaskPane>(&found->second)) owner = *task_pane;
    if (const auto* consolidation = std::get_if<estado::ConsolidationPane>(&found->second)) {
      consolidating = consolidation->mission;
    }
  }
  if (consolidating) return on_consolidation_pane_exit(st, mission_callbacks(handle), *consolidating);
  // An agent that ended by itself just after its result may be told after
  // the acceptance took its pane: its end is not the acceptance's.
  if (!owner || owner->started_after >= generation || st.pty.terminal_exists(pane)) return;
  const auto callbacks = mission_callbacks(handle);
  const auto mission = owner->mission;
  const auto task = owner->task;
  // Asked before the task is examined, so the end of an agent being restarted is not taken for a
  // failure and does not even refresh the view.
  if (exit_expected(st, mission, task)) return;
  const auto ended = ended_task(st, mission, task, pane);
  if (!ended) return emit_mission_view(st, callbacks, mission);

  const auto decision = setup_exit_event(ended->state, task, static_cast<std::int32_t>(exit_code), ended->preparo_ok,
                                         ended->result_file, ended->agent);
  if (const auto* event = std::get_if<exit_outcome::Event>(&decision)) {
    return feed_and_apply(st, callbacks, mission, event->event);
  }
  if (std::holds_alternative<exit_outcome::DependencyConflict>(decision)) {
    return reopen_for_conflict(st, callbacks, mission, task, pane, ended->worktree);
  }
  if (std::holds_alternative<exit_outcome::AcceptanceFinished>(decision)) {
    // The agent that wrote its result and ended at once, told after the
    // result was taken but before its acceptance started: the acceptance
    // about to run tells its own end.
    if (!owner->acceptance) return;
    // Runs before the two reads below, so both see the worktree as it leaves it. The event's exit
    // code is the one read from the worktree, not the pane's `exit_code`.
    close_cut_off_runs(ended->worktree);
    return feed_and_apply(st, callbacks, mission,
                          maestro::ev::acceptance_result{read_acceptance_exit_code(ended->worktree), task,
                                                         acceptance_output_is_blank(ended->worktree)});
  }
  if (std::holds_alternative<exit_outcome::TakeResult>(decision)) {
    // True because no one is left to finish the file: an incomplete result now fails the task
    // instead of waiting for another look.
    finish_task_result(st, callbacks, mission, task, true);
  }
  emit_mission_view(st, callbacks, mission);
}

}  // namespace morvik::missoes
