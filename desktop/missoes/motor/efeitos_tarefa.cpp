/*
 * Carries out the effects that concern one task: typing into its pane, releasing its terminal, or
 * relaunching the pane with an acceptance command or an agent. run_task_effect picks the handler
 * by the effect's kind. The handlers look the task up under the missions lock, copy out what they
 * need, and touch terminals and files only once that lock is free. A launch that fails is fed back
 * to the mission as an event, and the effects this yields join the run's queue instead of being
 * run on the spot.
 */
#include "desktop/missoes/motor/efeitos_tarefa.hpp"

#include "core/base/log.hpp"
#include "core/base/utf8.hpp"
#include "desktop/missoes/tarefa/acceptance_script.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/prompt_tarefa.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "desktop/paineis/historico.hpp"
#include "desktop/paineis/lancamento.hpp"

namespace morvik::missoes {
namespace {

using maestro::EffectKind;
using maestro::TaskState;

constexpr std::string_view kLog = "app_lib::commands";

// The task's pane, when the mission is open and one is recorded.
std::optional<std::string> task_pane(EffectRun& run, std::uint32_t task) {
  // The result is empty both for a task with no runtime and for one whose runtime has no pane
  // recorded, so callers need a single check.
  auto runtime = task_runtime(run.st, run.mission, task);
  if (!runtime) return std::nullopt;
  return runtime->painel;
}

// Under the missions lock: the task in `state` with its pane and worktree.
template <class F>
bool with_task_in(EffectRun& run, std::uint32_t id, TaskState state, F&& copy) {
  // The lock is held until `copy` returns, so `copy` should only take values out; launching or
  // typing waits until this function is back. The answer is false when a piece is missing,
  // otherwise whatever `copy` answers.
  auto missions = run.st.open_missions.lock();
  const auto found = missions->missions.find(run.mission);
  if (found == missions->missions.end()) return false;
  const auto* task = maestro::mission_task(found->second.mission, id);
  // Effects run after the lock of their event was released, so the task may have moved on by now.
  // An effect meant for another state is then dropped.
  if (task == nullptr || task->estado != state) return false;
  const auto runtime = found->second.tarefas_vivas.find(id);
  if (runtime == found->second.tarefas_vivas.end() || !runtime->second.painel || !runtime->second.worktree) {
    return false;
  }
  return copy(*task, *runtime->second.painel, std::filesystem::path(*runtime->second.worktree));
}

void deliver_notice(EffectRun& run, const maestro::MissionEffect& effect) {
  const auto pane = task_pane(run, effect.tarefa);
  // A task without a pane gets nothing typed, and no event is fed for it.
  if (!pane) return;
  run.callbacks.type_prompt(run.st, *pane, author_notice_text(effect.texto));
}

void send_prompt(EffectRun& run, const maestro::MissionEffect& effect) {
  std::string pane;
  std::optional<std::string> prompt;
  {
    auto missions = run.st.open_missions.lock();
    const auto found = missions->missions.find(run.mission);
    if (found == missions->missions.end()) return;
    const auto runtime = found->second.tarefas_vivas.find(effect.tarefa);
    if (runtime == found->second.tarefas_vivas.end() || !runtime->second.painel) return;
    pane = *runtime->second.painel;
    // The prompt is built from the open mission itself, so this has to happen before the lock is
    // released.
    prompt = task_prompt_for(found->second, effect.tarefa);
    if (!prompt) return;
    // The store is locked after the missions, the same order as in feed_mission_event. Taking them
    // the other way round in one place could deadlock the two.
    auto store = run.st.store.lock();
    prompt = acrescentar_avisos_pendentes(found->second, *store, effect.tarefa, *prompt);
  }
  // Both locks are gone here: the callback gets the whole state and may need them itself.
  run.callbacks.type_prompt(run.st, pane, *prompt);
}

void stop_task_agent(EffectRun& run, const maestro::MissionEffect& effect) {
  const auto pane = task_pane(run, effect.tarefa);
  if (!pane) return;
  // The last argument is true here, where the agent is stopped for good, and false in the handlers
  // that relaunch in the same pane.
  paineis::release_pane_terminal(run.st, run.callbacks.emit_agent_state, *pane, true);
}

void run_acceptance(EffectRun& run, const maestro::MissionEffect& effect) {
  std::string pane;
  std::filesystem::path worktree;
  std::string command;
  // Runs only for a task still in `testando` whose plan has an acceptance command; otherwise the
  // effect ends without feeding an event.
  const bool ready = with_task_in(run, effect.tarefa, TaskState::testando,
                                  [&](const maestro::Task& task, const std::string& p, std::filesystem::path w) {
                                    if (!task.plano.aceite) return false;
                                    pane = p;
                                    worktree = std::move(w);
                                    command = *task.plano.aceite;
                                    return true;
                                  });
  if (!ready) return;
  // The new process is launched under the same pane id, so a terminal still there has to be
  // released first.
  if (run.st.pty.terminal_exists(pane)) {
    paineis::release_pane_terminal(run.st, run.callbacks.emit_agent_state, pane, false);
  }
  // The result is taken by now. Left in place, a watcher pass that sees the
  // task working again after a failed run, before the adjustment's agent
  // wrote anything, would take this old result for the new one.
  discard_file(worktree, kTarefaJson);
  // An earlier acceptance run may have left this file. It goes before the new command starts, so
  // that the two runs are not confused.
  discard_file(worktree, kAceiteCodigo);
  // Recorded before the launch, so the pane is already tied to this task's acceptance when its
  // process starts.
  record_acceptance_pane(run.st, pane, run.mission, effect.tarefa);
  auto shell = acceptance_command(command);
  paineis::PaneLaunchRequest request;
  request.folder = worktree;
  request.command = pty::PtyCommand{std::move(shell.program), std::move(shell.args)};
  request.env = mission_agent_environment(run.st, run.mission, effect.tarefa);
  auto spawned = spawn_mission_pane(run.st, run.callbacks.emit_agent_state, pane, std::move(request));
  if (spawned) return;
  log::warn(kLog, "aceite da tarefa {} não iniciado: {}", effect.tarefa, spawned.error().texto);
  // A launch that failed has no process to report an ending, so the failure is fed here as an
  // acceptance result without a value. Otherwise the task would stay in `testando` waiting for it.
  run.queue_back(
      feed_mission_event(run.st, run.mission, maestro::ev::acceptance_result{std::nullopt, effect.tarefa, false}));
}

// The request without its outer blanks and closing full stops.
std::string trimmed_request(std::string_view text) {
  // Blanks go first, so that full stops hidden behind them are reached: " Renomeie o campo.. "
  // becomes "Renomeie o campo". The prompt adds its own full stop after the request, which would
  // otherwise be doubled. A request of full stops alone ends up empty.
  std::string request(trim_unicode_whitespace(text));
  while (!request.empty() && request.back() == '.') request.pop_back();
  return request;
}

void send_adjustment(EffectRun& run, const maestro::MissionEffect& effect) {
  std::string pane;
  std::filesystem::path worktree;
  // Only a starting value: the copy below overwrites it whenever `ready` is true.
  AgentKind agent = AgentKind::claude;
  std::optional<std::string> model;
  std::optional<Esforco> effort;
  // The plan's agent, model and effort are copied under the lock, because the launch below happens
  // without it.
  const bool ready = with_task_in(run, effect.tarefa, TaskState::trabalhando,
                                  [&](const maestro::Task& task, const std::string& p, std::filesystem::path w) {
                                    pane = p;
                                    worktree = std::move(w);
                                    agent = task.plano.agente;
                                    model = task.plano.modelo;
                                    effort = task.plano.esforco;
                                    return true;
                                  });
  if (!ready) return;
  // The adjustment must be judged by a new result, so the previous one is removed before the agent
  // is back at work.
  discard_file(worktree, kTarefaJson);
  if (run.st.pty.terminal_exists(pane)) {
    paineis::release_pane_terminal(run.st, run.callbacks.emit_agent_state, pane, false);
  }
  record_task_pane(run.st, pane, run.mission, effect.tarefa);
  auto spawned = spawn_mission_pane(
      run.st, run.callbacks.emit_agent_state, pane,
      task_agent_request(run.st, run.mission, effect.tarefa, worktree, agent, std::move(model), effort));
  if (!spawned) {
    log::warn(kLog, "agente da tarefa {} não reaberto para o ajuste: {}", effect.tarefa, spawned.error().texto);
    // Reported like an agent that ended without a result, so the mission's rules decide what
    // follows. The return below keeps the prompt from being typed into a pane with no agent.
    run.queue_back(feed_mission_event(run.st, run.mission, maestro::ev::exited_without_result{effect.tarefa}));
    return;
  }
  // This prompt is Portuguese whatever the UI language.
  const std::string prompt = "Ajuste pedido na revisão: " + clean_keeping_lines(trimmed_request(effect.texto)) +
                             ". Commite no branch atual e, ao terminar, grave " + std::string(kTarefaJson);
  // No lock is held at this point, so this call gets the whole state, while send_prompt hands over
  // a mission and a store it has already locked.
  run.callbacks.type_prompt(run.st, pane, append_pending_notices(run.st, run.mission, effect.tarefa, prompt));
}

}  // namespace

void run_task_effect(EffectRun& run, const maestro::MissionEffect& effect) {
  // There is no default case, so a compiler that checks enum switches can point out a kind added
  // later and not placed here.
  switch (effect.kind) {
    case EffectKind::deliver_notice: return deliver_notice(run, effect);
    case EffectKind::send_prompt: return send_prompt(run, effect);
    case EffectKind::stop_task_agent: return stop_task_agent(run, effect);
    case EffectKind::run_acceptance: return run_acceptance(run, effect);
    case EffectKind::send_adjustment: return send_adjustment(run, effect);
    // The executor runs these itself or as the mission's own effects.
    case EffectKind::start_task:
    case EffectKind::prepare_integration:
    case EffectKind::start_consolidation_agent:
    case EffectKind::send_consolidation_resources:
    case EffectKind::run_final_acceptance:
    case EffectKind::send_consolidation_adjustment:
    case EffectKind::integrate_task:
    case EffectKind::open_conflict_agent:
    case EffectKind::leave_integration:
    case EffectKind::perform_landing:
    case EffectKind::perform_cleanup:
    case EffectKind::save: return;
  }
}

}  // namespace morvik::missoes
