/*
 * Turns a user's action on a task into a maestro event for its mission and answers with the view
 * that results. Plain verdicts go straight through dispatch, with no look at the task first.
 * Actions that touch a live agent or depend on a state first check the mission and task under the
 * open_missions lock, copy out what they need, let the lock go, and then end terminals, feed the
 * event and apply its effects. A retry has two roads: it first tries to reopen the agent on an
 * unfinished dependency merge, then falls back to an ordinary restart. The last function binds
 * these actions to command names.
 */
#include "desktop/missoes/comandos/comandos_tarefa.hpp"

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/utf8.hpp"
#include "core/git/repositorio.hpp"
#include "desktop/missoes/comandos/comando_de_visao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/resultado_tarefa.hpp"
#include "desktop/missoes/tarefa/task_completion.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "desktop/missoes/tarefa/task_worktree.hpp"
#include "desktop/paineis/historico.hpp"

namespace morvik::missoes {
namespace {

using maestro::TaskState;

std::string task_not_found() { return std::string(tr("tarefa não encontrada", "task not found")); }

// Shared road of the actions that check nothing about the task themselves. The pt/en pair is
// resolved to one language here, so the callee receives a single finished text.
Resultado<MissionView> dispatch(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                maestro::MissionEvent event, std::string_view pt, std::string_view en) {
  return dispatch_mission_event(st, mission_callbacks(h), mission, std::move(event), std::string(tr(pt, en)), false);
}

// The effects run first and the view is read afterwards, so the answer shows what they changed.
// Call it without the missions lock, as the callers here do.
Resultado<MissionView> view_after(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                                  std::vector<maestro::MissionEffect> effects) {
  apply_mission_effects(st, callbacks, mission, std::move(effects));
  return view_or_not_open(st, mission);
}

// What the merge road of a retry needs, when the task is blocked on an
// unfinished dependency merge.
struct MergeRetry {
  // All four fields are copies rather than references into the open mission, because they are used
  // after merge_retry has let the missions lock go.
  std::vector<std::string> dependency_branches;
  std::string pane;
  std::filesystem::path worktree;
  std::string base;
};

// Gathers what the merge road needs in one pass under the lock. It answers none when the mission
// is not open or not running, when the task is unknown or not blocked on a dependency merge, or
// when its pane, worktree or base commit is missing.
std::optional<MergeRetry> merge_retry(estado::AppState& st, std::int64_t mission, std::uint32_t id) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return std::nullopt;
  const auto& open = found->second;
  const auto* task = maestro::mission_task(open.mission, id);
  // The reason is recognised by its exact text, in both languages, so a task matches whichever one
  // it was written in. For example, a blocked task with "dependency merge not completed" passes,
  // while one blocked for another reason does not. If the wording changes where the reason is set,
  // this test must change with it, or retries silently take the ordinary road.
  if (open.mission.estado != maestro::MissionState::executando || task == nullptr ||
      task->estado != TaskState::bloqueada ||
      (task->motivo != "merge das dependências não concluído" && task->motivo != "dependency merge not completed")) {
    return std::nullopt;
  }
  // The pane, the worktree and the base commit are all optional; each is checked here because the
  // return below dereferences them.
  const auto runtime = open.tarefas_vivas.find(id);
  if (runtime == open.tarefas_vivas.end() || !runtime->second.painel || !runtime->second.worktree ||
      !open.base_commit) {
    return std::nullopt;
  }
  return MergeRetry{collect_task_branches(open, task->plano.depende_de), *runtime->second.painel,
                    *runtime->second.worktree, *open.base_commit};
}

// Reopens the agent on the open merge; none when this road does not apply.
std::optional<Resultado<MissionView>> retry_in_merge(estado::AppState& st, const MissionCallbacks& callbacks,
                                                     std::int64_t mission, std::uint32_t task,
                                                     std::optional<AgentKind> agente) {
  auto retry = merge_retry(st, mission, task);
  // Besides the recorded state, the worktree itself must still hold an open merge. Nothing has
  // been changed at this point, so answering none lets task_retry go on with the ordinary restart.
  if (!retry || !worktree_has_open_merge(retry->worktree, retry->base, true)) return std::nullopt;
  std::vector<std::string> pending;
  // When the folder check fails, no branches are asked for and pending stays empty; the event
  // below is fed all the same.
  if (git::check_git_folder(retry->worktree)) pending = unmerged_branches(retry->worktree, retry->dependency_branches);
  auto markers = conflicted_files(retry->worktree, retry->base);
  if (st.pty.terminal_exists(retry->pane)) {
    paineis::release_pane_terminal(st, callbacks.emit_agent_state, retry->pane, false);
  }
  // Removed before the new agent starts, so that the file of the earlier attempt is not still
  // lying in the worktree. Unlike the ordinary road in task_retry, kPreparoOk is left in place.
  discard_file(retry->worktree, kTarefaJson);
  auto kept = feed_mission_event(
      st, mission, maestro::ev::resume_dependency_merge{std::move(pending), std::move(markers), task, agente});
  // Read after the event was fed: the agent the user chose travels only in that event, and the
  // launch below takes agent, model and effort from this spec. The lock is taken again just for
  // this and is released before the spawn.
  std::optional<TaskLaunchSpec> spec;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found != missions->missions.end()) spec = task_launch_spec(found->second, task);
  }
  if (!spec) return std::nullopt;
  // A session left behind is never resumed: the new agent gets a fresh one.
  (void)st.store.lock()->delete_pane_session(retry->pane);
  // Recorded before the spawn, so that the pane is already tied to this task when its agent
  // starts.
  record_task_pane(st, retry->pane, mission, task);
  auto spawned = spawn_mission_pane(
      st, callbacks.emit_agent_state, retry->pane,
      task_agent_request(st, mission, task, retry->worktree, spec->agente, spec->modelo, spec->esforco));
  // A failed start is not returned as an error. It is logged, the mission is told that the agent
  // exited without a result, and the effects of that event are the ones applied, so the user sees
  // the outcome in the view.
  if (!spawned) {
    log::warn("app_lib::commands", "agente da tarefa {} não reaberto para o conflito: {}", task, spawned.error().texto);
    kept = feed_mission_event(st, mission, maestro::ev::exited_without_result{task});
  }
  return view_after(st, callbacks, mission, std::move(kept));
}

}  // namespace

// No state is checked here, and force is passed along in the event without being looked at.
Resultado<MissionView> task_approve(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                    std::uint32_t task, bool force) {
  return dispatch(st, h, mission, maestro::ev::approve{task, force}, "esta tarefa não pode ser aprovada agora",
                  "this task cannot be approved right now");
}

Resultado<MissionView> task_discard(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                    std::uint32_t task, bool force) {
  return dispatch(st, h, mission, maestro::ev::discard{task, force}, "esta tarefa não pode ser descartada agora",
                  "this task cannot be discarded right now");
}

Resultado<MissionView> task_unapprove(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                      std::uint32_t task) {
  return dispatch(st, h, mission, maestro::ev::unapprove{task},
                  "só dá para desfazer a aprovação de uma tarefa aprovada, antes de integrar",
                  "approval can only be undone on an approved task, before integrating");
}

Resultado<MissionView> task_run_acceptance(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                           std::uint32_t task) {
  return dispatch(st, h, mission, maestro::ev::rerun_acceptance{task},
                  "o aceite só roda numa tarefa em revisão que tenha comando de aceite",
                  "acceptance only runs on a task under review that has an acceptance command");
}

Resultado<MissionView> task_request_changes(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                            std::uint32_t task, const std::string& comentario) {
  // The trimmed text is what the event carries: "  fix the title \n" is sent as "fix the title",
  // and a comment of nothing but whitespace is refused before any event is made.
  const std::string trimmed(trim_unicode_whitespace(comentario));
  if (trimmed.empty()) return falha(std::string(tr("escreva o que ajustar", "write what to adjust")));
  return dispatch(st, h, mission, maestro::ev::request_changes{trimmed, task},
                  "só dá para pedir ajuste de uma tarefa em revisão",
                  "changes can only be requested on a task under review");
}

// The ordinary road checks the state, marks the restart, ends the old terminal, clears the files
// of the last attempt and then feeds retry_task. Keep that order: the event may start a new
// attempt, which must not meet the old terminal or files.
Resultado<MissionView> task_retry(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                  std::uint32_t task, std::optional<AgentKind> agente) {
  const auto callbacks = mission_callbacks(h);
  // Once the merge road yields a result, even an error, that is the answer; only none continues
  // below.
  if (auto merged = retry_in_merge(st, callbacks, mission, task, agente)) return std::move(*merged);

  std::optional<std::string> pane;
  std::optional<std::string> worktree;
  bool was_running = false;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    auto& open = found->second;
    const auto* t = maestro::mission_task(open.mission, task);
    if (t == nullptr) return falha(task_not_found());
    if (open.mission.estado != maestro::MissionState::executando || !stuck_or_running(t->estado)) {
      return falha(
          std::string(tr("esta tarefa não pode ser tentada de novo agora", "this task cannot be retried right now")));
    }
    // Tells a live agent from a stuck task: trabalhando and esperando_voce give true, any other
    // state let through above gives false. It is read now because the state may change once the
    // lock is gone.
    was_running = t->estado == TaskState::trabalhando || t->estado == TaskState::esperando_voce;
    // A task without a runtime entry leaves pane and worktree empty; the steps on terminal and
    // files are then skipped and just the event is fed.
    if (const auto runtime = open.tarefas_vivas.find(task); runtime != open.tarefas_vivas.end()) {
      pane = runtime->second.painel;
      worktree = runtime->second.worktree;
      // The old terminal's end is expected: nothing is to be made of it.
      if (pane) runtime->second.reiniciando = true;
    }
  }
  // Must come after reiniciando was set under the lock, so that the mark is already there when the
  // terminal's end is noticed.
  if (pane) paineis::release_pane_terminal(st, callbacks.emit_agent_state, *pane, was_running);
  if (worktree) {
    discard_file(*worktree, kTarefaJson);
    discard_file(*worktree, kPreparoOk);
  }
  return view_after(st, callbacks, mission, feed_mission_event(st, mission, maestro::ev::retry_task{task, agente}));
}

Resultado<MissionView> task_mark_ready(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                       std::uint32_t task) {
  // Taken before the missions lock and held through the checks until it is handed to
  // finish_marked_ready, so no other holder of this task's commit key can slip in between. An
  // early return releases it.
  auto commit_lock = st.keyed_locks.acquire(commit_lock_key(mission, task));
  std::optional<std::string> pane;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    const auto& open = found->second;
    const auto* t = maestro::mission_task(open.mission, task);
    if (t == nullptr) return falha(task_not_found());
    const bool executing = open.mission.estado == maestro::MissionState::executando;
    // Tested ahead of the wider check below, so that a task still in preparation gets its own
    // explanation.
    if (executing && t->estado == TaskState::preparando) {
      return falha(std::string(tr("a tarefa ainda está sendo preparada", "the task is still being prepared")));
    }
    if (!executing || !stuck_or_running(t->estado)) {
      return falha(std::string(
          tr("esta tarefa não pode ser marcada pronta agora", "this task cannot be marked ready right now")));
    }
    // Needed just for the merge check, so it stays local to this scope, while pane is kept for
    // after the lock. Without a worktree, or without .git in it, the check is skipped and git is
    // not called.
    std::optional<std::string> worktree;
    if (const auto runtime = open.tarefas_vivas.find(task); runtime != open.tarefas_vivas.end()) {
      worktree = runtime->second.worktree;
      pane = runtime->second.painel;
    }
    // The one git call made under the missions lock: short, and it keeps a
    // task with an open merge from being marked ready.
    if (worktree && file_present(*worktree, ".git") && merge_state(*worktree)) {
      return falha(
          std::string(tr("resolva o conflito antes de marcar pronta", "resolve the conflict before marking it done")));
    }
  }
  const auto callbacks = mission_callbacks(h);
  // The agent's terminal ends before the task is finished, so that the agent does not go on
  // changing the worktree meanwhile.
  if (pane && st.pty.terminal_exists(*pane))
    paineis::release_pane_terminal(st, callbacks.emit_agent_state, *pane, false);
  // Success does not mean the task has reached review: if its leftover commit is held for the
  // project's question, the view still comes back, with the task in trabalhando and
  // aguarda_confirmacao set.
  if (auto marked = finish_marked_ready(st, callbacks, mission, task, std::move(commit_lock)); !marked) {
    return std::unexpected(marked.error());
  }
  return view_or_not_open(st, mission);
}

namespace {

// Common gate for both answers to a usage pause; the callers differ in the event alone. A task in
// any state but pausada_por_uso is refused before the event is fed.
Resultado<MissionView> resolve_usage_pause(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                           std::uint32_t task, maestro::MissionEvent event) {
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    const auto* t = maestro::mission_task(found->second.mission, task);
    if (t == nullptr) return falha(task_not_found());
    if (t->estado != TaskState::pausada_por_uso) {
      return falha(std::string(tr("esta tarefa não está pausada por uso", "this task is not paused for usage")));
    }
  }
  return view_after(st, mission_callbacks(h), mission, feed_mission_event(st, mission, std::move(event)));
}

}  // namespace

Resultado<MissionView> mission_seguir_uso(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                          std::uint32_t task) {
  return resolve_usage_pause(st, h, mission, task, maestro::ev::continue_despite_usage{task});
}

// Here the agent is required, whereas task_retry accepts a retry that names none.
Resultado<MissionView> mission_trocar_agente(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                             std::uint32_t task, AgentKind agente) {
  return resolve_usage_pause(st, h, mission, task, maestro::ev::switch_paused_agent{task, agente});
}

Resultado<MissionView> mission_avisar(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                      const std::string& texto) {
  // Trimming serves just this emptiness test. The notice itself goes out as typed, outer spaces
  // included, unlike the comment in task_request_changes.
  if (trim_unicode_whitespace(texto).empty()) return falha(std::string(tr("escreva o aviso", "write the notice")));
  std::vector<maestro::MissionEffect> effects;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    if (found->second.mission.estado != maestro::MissionState::executando) {
      return falha(std::string(tr("só dá para avisar as tarefas com a missão em execução",
                                  "tasks can only be notified while the mission is running")));
    }
    // Milliseconds become whole seconds, and a clock before the epoch counts as 0: 12345 gives 12,
    // and -5 gives 0.
    const std::int64_t now = std::max<std::int64_t>(st.clock.unix_millis(), 0) / 1000;
    // Taken while the missions lock is held, since mission_apply works on the open mission and the
    // store together. Code that needs both must keep this order, missions then store, or two
    // threads could block each other. Both are released before the effects run.
    auto store = st.store.lock();
    effects = mission_apply(found->second, *store, maestro::ev::author_notice{texto, now});
  }
  return view_after(st, mission_callbacks(h), mission, std::move(effects));
}

void registrar_comandos_de_tarefas(comandos::Comandos& c) {
  using comandos::arg;
  // These argument names and the command names below are what callers send, so renaming one breaks
  // them. The arguments are listed in the order of the function's parameters after st and h.
  const auto m = arg<std::int64_t>("mission");
  const auto t = arg<std::uint32_t>("task");
  add_view_command(c, "task_approve", &task_approve, m, t, arg<bool>("force"));
  add_view_command(c, "task_discard", &task_discard, m, t, arg<bool>("force"));
  add_view_command(c, "task_unapprove", &task_unapprove, m, t);
  add_view_command(c, "task_run_acceptance", &task_run_acceptance, m, t);
  add_view_command(c, "task_request_changes", &task_request_changes, m, t, arg<std::string>("comentario"));
  add_view_command(c, "task_retry", &task_retry, m, t, arg<std::optional<AgentKind>>("agente"));
  add_view_command(c, "task_mark_ready", &task_mark_ready, m, t);
  add_view_command(c, "mission_seguir_uso", &mission_seguir_uso, m, t);
  add_view_command(c, "mission_trocar_agente", &mission_trocar_agente, m, t, arg<AgentKind>("agente"));
  // Its mission number comes under "id", not "mission" as in the other commands here.
  add_view_command(c, "mission_avisar", &mission_avisar, arg<std::int64_t>("id"), arg<std::string>("texto"));
}

}  // namespace morvik::missoes
