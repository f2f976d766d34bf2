/*
 * Commits what a task's agent left in its worktree, then feeds the mission's rules one event
 * telling how the task came out. One road starts from the agent's result file, the other from the
 * user marking the task ready. Both copy what git needs under the missions lock, run git with that
 * lock released, then lock again and look the mission up anew, since it may have closed meanwhile.
 * The task's commit lock covers all of this and is let go before the effects run. A commit that
 * the project's question could let through feeds no event: a flag on the task's runtime is set and
 * the task waits.
 */
#include "desktop/missoes/tarefa/resultado_tarefa.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "desktop/estado/como_o_seu.hpp"
#include "desktop/estado/recusa_do_git.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/tarefa/task_completion.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

namespace morvik::missoes {
namespace {

using maestro::TaskState;

// Copies, not references into the mission, because they are used after the missions lock is gone.
// Marking by hand leaves `conflito_dependencias` at false and does not read it.
struct Pending {
  std::filesystem::path worktree;
  std::filesystem::path project;
  std::string base;
  std::string branch;
  bool conflito_dependencias = false;
};

// Gives none unless the task is still working or waiting for the user. A caller that queued on the
// commit lock while another took the same result therefore stops here once the task has moved on,
// so one result is not taken twice.
std::optional<Pending> pending_result(estado::AppState& st, std::int64_t mission, std::uint32_t id) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return std::nullopt;
  const auto& open = found->second;
  const auto* task = maestro::mission_task(open.mission, id);
  if (task == nullptr || (task->estado != TaskState::trabalhando && task->estado != TaskState::esperando_voce)) {
    return std::nullopt;
  }
  const auto runtime = open.tarefas_vivas.find(id);
  // A result waiting for the project's question is taken again by the answer.
  if (runtime == open.tarefas_vivas.end() || !runtime->second.worktree || !runtime->second.branch ||
      !open.base_commit || runtime->second.resultado_aguarda_confirmacao ||
      runtime->second.pronta_aguarda_confirmacao) {
    return std::nullopt;
  }
  return Pending{*runtime->second.worktree, open.project_path, *open.base_commit, *runtime->second.branch,
                 task->conflito_dependencias};
}

// The language picks the format string at run time, hence `fmt::runtime`; fmt cannot check it
// while compiling, so both texts must keep exactly one placeholder.
std::string invalid_result(std::string_view why) {
  return fmt::format(fmt::runtime(is_english() ? "invalid tarefa.json: {}" : "tarefa.json inválido: {}"), why);
}

// Marks what of the task `waiting` names waiting for the project's question
// and asks it, when allowing the repository's programs, or letting its git
// run as the user's own where the barrier stopped theirs (`why`), could let
// its commit through.
bool waits_for_answer(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission, std::uint32_t task,
                      const std::filesystem::path& project, bool estado::TaskRuntime::*waiting, const Erro& why) {
  // When neither way of allowing the commit applies, the answer is false and the caller treats the
  // commit as a plain failure.
  const bool as_own = estado::espera_rodar_como_o_seu(project, why);
  if (!as_own && !estado::espera_resposta_que_permite(st, project)) return false;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    // True here too: with the mission closed nothing is left to ask or to fail, and the caller
    // just stops.
    if (found == missions->missions.end()) return true;
    // `waiting` picks which of the two flags is set, the result's or the hand marking's. Either
    // one makes `pending_result` answer none, so later looks at the worktree do not try the same
    // commit again.
    found->second.tarefas_vivas[task].*waiting = true;
    if (as_own) estado::oferecer_rodar_como_o_seu(st, project);
    paineis::hold_project_commands_question(st, project);
  }
  emit_mission_view(st, callbacks, mission);
  if (callbacks.ask_project_commands) callbacks.ask_project_commands(st, project);
  return true;
}

}  // namespace

std::string commit_lock_key(std::int64_t mission, std::uint32_t task) {
  return fmt::format("commit:{}:{}", mission, task);
}

void record_leftover_commit(estado::OpenMission& mission, std::uint32_t task,
                            const Resultado<std::vector<std::string>>& outcome) {
  if (outcome) {
    mission.tarefas_vivas[task].commits = *outcome;
    return;
  }
  // On an error the task keeps the list of commits it had.
  log::warn("app_lib::commands", "missão {}: {}", mission.mission.id, outcome.error().texto);
  mission.aviso = outcome.error().texto;
}

bool stuck_or_running(TaskState state) {
  return state == TaskState::trabalhando || state == TaskState::esperando_voce || state == TaskState::bloqueada ||
         state == TaskState::falhou || state == TaskState::preparo_falhou ||
         state == TaskState::conflito_nas_dependencias;
}

Resultado<void> finish_marked_ready(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                                    std::uint32_t task, estado::KeyedLocks::Guard commit_lock, bool ask_on_hold) {
  // An optional, so that the lock can be let go before the effects run instead of at the end of
  // the function.
  std::optional<estado::KeyedLocks::Guard> held(std::move(commit_lock));
  std::optional<Pending> target;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    const auto& open = found->second;
    const auto* t = maestro::mission_task(open.mission, task);
    // An answer that comes after the task moved on has nothing to mark.
    if (t == nullptr || open.mission.estado != maestro::MissionState::executando || !stuck_or_running(t->estado)) {
      return {};
    }
    const auto runtime = open.tarefas_vivas.find(task);
    if (runtime != open.tarefas_vivas.end() && runtime->second.worktree && runtime->second.branch && open.base_commit) {
      target = Pending{*runtime->second.worktree, open.project_path, *open.base_commit, *runtime->second.branch};
    }
  }
  // Three cases: empty when no commit was tried (no worktree, branch or base known, or no `.git`
  // in the worktree), a list of commits, or git's error. Hence the double test below: `committed`
  // asks whether it was tried, `*committed` whether it worked.
  std::optional<Resultado<std::vector<std::string>>> committed;
  if (target && file_present(target->worktree, ".git")) {
    committed = commit_task_leftovers(target->worktree, task, target->base, target->branch,
                                      task_excluded_paths(target->project));
  }
  std::optional<std::string> failed;
  if (committed && !*committed) {
    // `ask_on_hold` comes first in the test, so after a refusal no flag is set and no question is
    // asked; the error goes on as a failure.
    if (ask_on_hold && waits_for_answer(st, callbacks, mission, task, target->project,
                                        &estado::TaskRuntime::pronta_aguarda_confirmacao, committed->error())) {
      log::warn("app_lib::commands", "missão {}: tarefa {} espera a resposta: {}", mission, task,
                committed->error().texto);
      return {};
    }
    failed = committed->error().texto;
  }
  std::vector<maestro::MissionEffect> effects;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    if (committed) record_leftover_commit(found->second, task, *committed);
    // Taken after the missions lock, as in `finish_task_result`. Code that took the two in the
    // opposite order could deadlock with this.
    auto store = st.store.lock();
    // Work that is not on the branch is not ready: a running task fails with
    // git's error, a stopped one stays as it was, and the answer is that error.
    effects = failed ? mission_apply(found->second, *store,
                                     maestro::ev::task_result{*failed, task, maestro::TaskResultStatus::falhou})
                     : mission_apply(found->second, *store, maestro::ev::mark_ready{task});
  }
  held.reset();
  apply_mission_effects(st, callbacks, mission, std::move(effects));
  if (failed) return falha(std::move(*failed));
  return {};
}

void finish_task_result(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                        std::uint32_t task, bool agent_ended, bool ask_on_hold) {
  // Taken before the task is looked at, so a caller that had to wait sees the state the previous
  // holder left.
  std::optional<estado::KeyedLocks::Guard> commit_lock(st.keyed_locks.acquire(commit_lock_key(mission, task)));
  const auto pending = pending_result(st, mission, task);
  if (!pending) return;

  // Failure is the starting point, and only a readable result replaces it. An incomplete or
  // invalid file still goes on to the commit below, so the agent's work is kept on the branch
  // while the task fails.
  maestro::TaskResultStatus status = maestro::TaskResultStatus::falhou;
  std::string resumo;
  const auto read = read_task_result(pending->worktree);
  if (const auto* absent = std::get_if<ResultAbsent>(&read)) {
    if (!agent_ended) return;
    resumo = invalid_result(
        absent->ilegivel.value_or(std::string(tr("o arquivo está incompleto", "the file is incomplete"))));
  } else if (const auto* invalid = std::get_if<ResultInvalid>(&read)) {
    resumo = invalid_result(invalid->texto);
  } else {
    const auto& result = std::get<TaskResult>(read);
    status = result.status;
    resumo = result.resumo;
    // A task reported done inside an open merge gets its own event and returns before the leftover
    // commit, because a git commit made there would conclude the merge.
    if (status == maestro::TaskResultStatus::pronta &&
        worktree_has_open_merge(pending->worktree, pending->base, pending->conflito_dependencias)) {
      auto effects = feed_mission_event(st, mission, maestro::ev::result_with_open_merge{resumo, task});
      commit_lock.reset();
      apply_mission_effects(st, callbacks, mission, std::move(effects));
      return;
    }
  }

  const auto committed = commit_task_leftovers(pending->worktree, task, pending->base, pending->branch,
                                               task_excluded_paths(pending->project));
  if (!committed && ask_on_hold &&
      waits_for_answer(st, callbacks, mission, task, pending->project,
                       &estado::TaskRuntime::resultado_aguarda_confirmacao, committed.error())) {
    log::warn("app_lib::commands", "missão {}: tarefa {} espera a resposta: {}", mission, task,
              committed.error().texto);
    return;
  }
  // Work that is not on the branch is not done, whatever the agent says: no
  // acceptance runs on it and no review passes it.
  if (!committed && status == maestro::TaskResultStatus::pronta) {
    // If the agent reports `pronta` with "feito" and git refuses the commit, the event carries
    // `falhou` and git's text. A result that was already a failure keeps its own summary, and
    // git's error then shows only in the mission's `aviso`.
    status = maestro::TaskResultStatus::falhou;
    resumo = committed.error().texto;
  }
  std::vector<maestro::MissionEffect> effects;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return;
    record_leftover_commit(found->second, task, committed);
    auto store = st.store.lock();
    effects = mission_apply(found->second, *store, maestro::ev::task_result{std::move(resumo), task, status});
  }
  commit_lock.reset();
  apply_mission_effects(st, callbacks, mission, std::move(effects));
}

}  // namespace morvik::missoes
