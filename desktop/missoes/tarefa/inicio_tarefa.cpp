/*
 * Takes a task in preparando from its mission record to a running pane, and resumes the starts
 * that stopped to ask about the project's commands. start_task_agent copies a TaskLaunch out under
 * the missions lock, then works from that copy through the usage check, the configuration and the
 * worktree, so register_launch has to look the task up again before it records anything. A start
 * that must wait leaves a flag in the task's runtime entry; answer_project_commands takes the flag
 * and starts the task again or fails its preparation. Where both locks are held, open_missions is
 * taken before store.
 */
#include "desktop/missoes/tarefa/inicio_tarefa.hpp"

#include <algorithm>
#include <utility>

#include "core/agents/launch.hpp"
#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/usage/banco_uso.hpp"
#include "core/usage/pausa_uso.hpp"
#include "desktop/estado/como_o_seu.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/motor/motor.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/resultado_tarefa.hpp"
#include "desktop/paineis/historico.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

namespace morvik::missoes {
namespace {

// Agents other than claude and codex have no pause to check. The ingestion's result is dropped:
// the pause is judged from what the store holds, whether or not new usage came in. A clock before
// the epoch counts as 0.
std::optional<maestro::PausaUso> usage_pause(estado::AppState& st, AgentKind agent) {
  if (agent != AgentKind::claude && agent != AgentKind::codex) return std::nullopt;
  (void)usage::ingerir_uso_se_livre(st.usage_lock, st.usage_ingestion.get());
  const std::int64_t now = std::max<std::int64_t>(st.clock.unix_seconds(), 0);
  auto store = st.store.lock();
  return usage::verificar_pausa_uso(*store, agent, now);
}

// Feeds the event but does not apply what follows from it: the effects travel back through
// start_task_agent to its caller.
std::vector<maestro::MissionEffect> preparation_failed(estado::AppState& st, std::int64_t mission, std::uint32_t task,
                                                       std::string motivo) {
  return feed_mission_event(st, mission, maestro::ev::preparation_failed{std::move(motivo), task});
}

// Records the launch and saves; false when the task left preparando meanwhile.
bool register_launch(estado::AppState& st, const TaskLaunch& launch) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(launch.mission);
  if (found == missions->missions.end()) return false;
  auto& open = found->second;
  const auto* task = maestro::mission_task(open.mission, launch.task);
  // The worktree was prepared without the missions lock, so the task may have been moved on since
  // the launch was read. Recording it then would tie a pane and branch to a task that no longer
  // waits for them.
  if (task == nullptr || task->estado != maestro::TaskState::preparando) return false;
  record_task_launch(open, launch);
  // Lowered here directly because clear_exit_expected takes the missions lock, which is already
  // held.
  open.tarefas_vivas[launch.task].reiniciando = false;
  auto store = st.store.lock();
  // A failed save is only logged: the launch stays recorded in memory and the start goes on.
  if (auto saved = save_mission(open, *store); !saved) {
    log::warn("app_lib::commands", "missão {} não gravada: {}", launch.mission, saved.error().texto);
  }
  // A task agent never resumes a session an earlier agent left in the pane.
  (void)store->delete_pane_session(launch.pane);
  return true;
}

// Marks the task waiting while the project asks to run anything the user has
// not allowed as it is now: its file's commands, or the programs its
// repository names, which the worktree's checkout would start.
bool waits_for_project_commands(estado::AppState& st, const TaskLaunch& launch,
                                const workspace::ComandosDoProjeto& comandos) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(launch.mission);
  if (found == missions->missions.end()) return false;
  // Checked and flagged under the same missions lock that answer_project_commands holds while it
  // records the answer and collects the flags. Either this start finds the commands already
  // allowed, or its flag is set in time for the answer to collect it.
  const bool pending = !paineis::pending_commands(st, launch.project, comandos).empty();
  if (pending) {
    found->second.tarefas_vivas[launch.task].aguarda_confirmacao = true;
    paineis::hold_project_commands_question(st, launch.project);
  }
  return pending;
}

std::string not_confirmed_text() {
  return std::string(tr("os comandos do projeto não foram confirmados", "the project's commands were not confirmed"));
}

}  // namespace

std::vector<maestro::MissionEffect> start_task_agent(estado::AppState& st, const MissionCallbacks& callbacks,
                                                     std::int64_t mission, std::uint32_t task) {
  const auto& on_state = callbacks.emit_agent_state;
  std::optional<TaskLaunch> launch;
  bool uso_liberado = false;
  // Entered while the mission is seen open: a close after this waits for the
  // start to leave before it cleans the mission's worktrees and branches up.
  std::optional<estado::TaskStarts::Guard> under_way;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return {};
    launch = task_worktree_and_branch(found->second, task);
    if (!launch) return {};
    // The task is known to exist here, as task_worktree_and_branch gave a launch for it under this
    // same lock.
    uso_liberado = maestro::mission_task(found->second.mission, task)->uso_liberado;
    under_way.emplace(st.task_starts.enter(mission));
  }

  if (!uso_liberado) {
    if (auto pause = usage_pause(st, launch->agente)) {
      // The early exits before register_launch lower the flag themselves, since they never reach
      // the place where a normal start does it.
      clear_exit_expected(st, mission, task);
      return feed_mission_event(st, mission, maestro::ev::paused_for_usage{std::move(*pause), task});
    }
  }

  // A task started before keeps its recorded pane, so an earlier terminal may still be in it.
  if (st.pty.terminal_exists(launch->pane)) paineis::release_pane_terminal(st, on_state, launch->pane, false);
  // An agent a retry ended in the background could still write its result
  // after the preparation removed the old one; its processes go first.
  paineis::wait_for_pane_closed(st, launch->pane,
                                agents::kLongestHangUpGrace + paineis::kReleaseGrace + std::chrono::milliseconds(500));

  // Read once: what the user allowed is what the script is built from.
  const auto config = workspace::load_project_json(launch->project);
  if (!config) {
    clear_exit_expected(st, mission, task);
    return preparation_failed(st, mission, task, config.error().texto);
  }
  const auto comandos = paineis::project_commands(launch->project, *config);
  if (!comandos) {
    clear_exit_expected(st, mission, task);
    return preparation_failed(st, mission, task, comandos.error().texto);
  }
  // Must come before prepare_task_worktree, whose checkout could already run what is being asked
  // about. No event is fed, so the task stays in preparando, the state task_worktree_and_branch
  // demands when the answer starts it again.
  if (waits_for_project_commands(st, *launch, *comandos)) {
    clear_exit_expected(st, mission, task);
    emit_mission_view(st, callbacks, mission);
    if (callbacks.ask_project_commands) callbacks.ask_project_commands(st, launch->project);
    return {};
  }

  auto script = prepare_task_worktree(*launch, *config);
  if (!script) {
    clear_exit_expected(st, mission, task);
    return preparation_failed(st, mission, task, std::move(script.error().texto));
  }
  // When the task moved on meanwhile, the start ends quietly: no pane, no event, no effects.
  if (!register_launch(st, *launch)) return {};
  // Held until the launch is recorded, so a close that was waiting finds the task's branch,
  // worktree and pane in the mission.
  under_way.reset();

  // The role is set before the spawn, so the pane is already known as the task's when its terminal
  // appears.
  record_task_pane(st, launch->pane, mission, task);
  plataforma::ShellCommand shell = plataforma::bash_command(script->text);
  // Bash gives the first word after the script text to $0. Without this filler the agent's program
  // would land there and be missing from the script's arguments.
  shell.args.push_back("zd-preparo");  // $0; the agent's program and arguments follow
  auto request =
      task_agent_request(st, mission, task, launch->worktree, launch->agente, launch->modelo, launch->esforco);
  request.command = pty::PtyCommand{std::move(shell.program), std::move(shell.args)};
  // What starts now is the preparation script, with the agent behind it, so the spawn must not
  // count as the agent's start.
  request.immediate_start = false;
  auto spawned = spawn_mission_pane(st, on_state, launch->pane, std::move(request));
  // register_launch has already lowered reiniciando, so this failure needs no clear_exit_expected.
  if (!spawned) return preparation_failed(st, mission, task, spawned.error().texto);

  // The spawn ran without the missions lock. If the task changed state or pane during it, nobody
  // owns the new terminal, so it is released and its role erased.
  if (!task_owns_pane(st, mission, task, launch->pane)) {
    paineis::release_pane_terminal(st, on_state, launch->pane, false);
    st.pane_roles.lock()->erase(launch->pane);
  }
  return {};
}

Resultado<void> answer_project_commands(estado::AppState& st, const MissionCallbacks& callbacks,
                                        const std::filesystem::path& project,
                                        const std::optional<workspace::DigestosDosComandos>& allowed) {
  // Filled under the lock and worked through after it is released, because the starts take the
  // missions lock themselves.
  std::vector<std::pair<std::int64_t, std::uint32_t>> waiting;
  std::vector<std::pair<std::int64_t, std::uint32_t>> results;
  std::vector<std::pair<std::int64_t, std::uint32_t>> marked_ready;
  {
    auto missions = st.open_missions.lock();
    if (allowed) {
      auto store = st.store.lock();
      // Leaving here keeps the waiting flags as they were, so a later answer still finds these
      // tasks.
      if (auto saved = workspace::confirmar_comandos(*store, project, *allowed); !saved) return saved;
    }
    paineis::settle_project_commands_question(st, project);
    estado::retirar_oferta_como_o_seu(st, project);
    for (auto& [id, open] : missions->missions) {
      if (open.project_path != project) continue;
      for (auto& [task, runtime] : open.tarefas_vivas) {
        // Each exchange reads and lowers a flag in one step, so a second answer does not pick the
        // same wait up again. The three waits are independent: a task can enter more than one
        // list.
        if (std::exchange(runtime.resultado_aguarda_confirmacao, false)) results.emplace_back(id, task);
        if (std::exchange(runtime.pronta_aguarda_confirmacao, false)) marked_ready.emplace_back(id, task);
        if (!std::exchange(runtime.aguarda_confirmacao, false)) continue;
        waiting.emplace_back(id, task);
      }
    }
  }
  for (const auto& [mission, task] : waiting) {
    if (!allowed) {
      feed_and_apply(st, callbacks, mission, maestro::ev::preparation_failed{not_confirmed_text(), task});
    } else if (callbacks.spawn_mission_worker) {
      emit_mission_view(st, callbacks, mission);
      callbacks.spawn_mission_worker(mission, task);
    } else {
      // Without a worker the start runs on this thread. It only returns its effects, so they are
      // applied here, while feed_and_apply above does both.
      apply_mission_effects(st, callbacks, mission, start_task_agent(st, callbacks, mission, task));
    }
  }
  // The commit runs now by the answer; refused, it fails as any failed commit.
  for (const auto& [mission, task] : results)
    finish_task_result(st, callbacks, mission, task, true, allowed.has_value());
  // One task's failure is logged and the rest still get their turn.
  for (const auto& [mission, task] : marked_ready) {
    auto marked = finish_marked_ready(st, callbacks, mission, task,
                                      st.keyed_locks.acquire(commit_lock_key(mission, task)), allowed.has_value());
    if (!marked)
      log::warn("app_lib::commands", "missão {}: tarefa {} não marcada pronta: {}", mission, task,
                marked.error().texto);
  }
  // Success speaks for the answer alone, not for the tasks resumed by it.
  return {};
}

}  // namespace morvik::missoes
