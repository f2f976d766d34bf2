/*
 * Puts back what the open missions had running once the application has started again.
 * restore_mission_panes relaunches the maestros of missions still in planning and then calls
 * resume_after_restart, which starts the merge worker, gathers the remaining work under the
 * missions and store locks, and carries it out after releasing them: pane roles, then landings,
 * tasks and consolidations. Small structs carry copies across that gap, so check_landing and
 * resume_consolidation look the mission up again and stop if it was closed meanwhile. Outcomes are
 * fed to the mission as events, and the resulting effects go to apply_mission_effects.
 */
#include "desktop/missoes/motor/retomada.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/git/branches.hpp"
#include "core/git/repositorio.hpp"
#include "desktop/missoes/consolidacao/consolidacao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/git/levar.hpp"
#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/missoes/motor/desfechos_de_merge.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/motor/retomada_tarefas.hpp"
#include "desktop/missoes/plano/painel_maestro.hpp"
#include "desktop/missoes/plano/planejamento.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/prompt_tarefa.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "desktop/paineis/entrada.hpp"
#include "desktop/paineis/lancamento.hpp"
#include "desktop/paineis/sessao_retomavel.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;

// Copied out of a mission in levando, so git can be asked without holding the missions lock. An
// empty target means the landing is looked for on HEAD.
struct LandingCheck {
  std::filesystem::path project;
  std::int64_t mission = 0;
  std::optional<std::string> target;
};

using PaneRoles = std::vector<std::pair<std::string, estado::PaneRole>>;

// Whether the pane's agent comes back in its saved session; otherwise the
// session is forgotten.
bool resumable_session(estado::AppState& st, const std::string& pane, const std::filesystem::path& folder) {
  // The store is locked just for this call, so neither the launch nor the typing that follows runs
  // under it.
  return paineis::keep_session_to_resume(*st.store.lock(), pane, folder);
}

// The roles found under the missions lock go in once it is released: the
// pane roles' lock is always taken alone.
void record_pane_roles(estado::AppState& st, PaneRoles found) {
  auto roles = st.pane_roles.lock();
  // A role already recorded for a pane is replaced, so a stale one does not survive.
  for (auto& [pane, role] : found) roles->insert_or_assign(std::move(pane), std::move(role));
}

// The states in which the resume event is fed straight away. levando is left out because the merge
// may or may not have happened before the application closed; check_landing has to find that out
// first.
bool issues_its_work_again(MissionState state) {
  return state == MissionState::executando || state == MissionState::consolidando || state == MissionState::voltando ||
         state == MissionState::conflito_final || state == MissionState::limpando;
}

// Git is asked before any lock is taken. The missions lock is then held just long enough to record
// the answer, and the effects run after the inner block has released both locks.
void check_landing(estado::AppState& st, const MissionCallbacks& callbacks, const LandingCheck& check) {
  auto event = check_final_merge(check.project, check.mission, check.target);
  std::optional<std::string> landed_at;
  if (std::holds_alternative<maestro::ev::landed>(event)) {
    // The empty string means "landed, commit unknown". It stays when the folder check fails or the
    // target does not resolve, and it still sets merge_commit below, so code that tests
    // merge_commit.has_value() counts the mission as landed.
    landed_at = std::string();
    if (git::check_git_folder(check.project)) {
      const std::string target = check.target ? git::branch_ref(*check.target) : "HEAD";
      if (auto commit = git::rev_parse_commit(check.project, target)) landed_at = *commit;
    }
  }
  std::vector<maestro::MissionEffect> effects;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(check.mission);
    if (found == missions->missions.end()) return;
    // Set before the event is applied, so that a save made by mission_apply already holds the
    // commit.
    if (landed_at) found->second.merge_commit = *landed_at;
    // The missions lock comes before the store lock, as in resume_after_restart. Taking them in
    // the opposite order in one place could deadlock two threads.
    auto store = st.store.lock();
    effects = mission_apply(found->second, *store, std::move(event));
  }
  apply_mission_effects(st, callbacks, check.mission, std::move(effects));
}

// Agents are opened first, shells next, and the mission's effects are applied last. A task that
// starts afresh has its request among those effects, so its pane must be open before they run.
void reopen_tasks(estado::AppState& st, const MissionCallbacks& callbacks, MissionResumePlan plan) {
  for (TaskToReopen& task : plan.tasks) {
    // resume_after_restart records the roles before calling this. If a pane no longer belongs to a
    // task, its agent still opens, but without the mission environment and without the pending
    // notices.
    const bool owned = [&] {
      auto roles = st.pane_roles.lock();
      const auto found = roles->find(task.pane);
      return found != roles->end() && std::holds_alternative<estado::TaskPane>(found->second);
    }();
    paineis::PaneLaunchRequest request;
    request.folder = task.worktree;
    if (owned) request.env = mission_agent_environment(st, plan.mission, task.task);
    request.agent = task.agent;
    request.model = std::move(task.model);
    request.effort = task.effort;
    if (auto opened = spawn_mission_pane(st, callbacks.emit_agent_state, task.pane, std::move(request)); !opened) {
      log::warn("app_lib::commands", "agente da tarefa {} não retomado: {}", task.pane, opened.error().texto);
      // Nothing may be typed or tracked for an agent that did not start, so the rest of this task
      // is skipped while the other tasks still reopen.
      continue;
    }
    // Tells the tracker that the turn was already over, so the task goes on waiting even though
    // the resumed agent redraws its screen.
    if (task.turn_ended) st.trackers.resume_ended_turn(task.pane);
    // False in two cases: an agent that was waiting for the user stays undisturbed, and one that
    // starts afresh gets its whole request from the effects instead of this notice.
    if (!task.was_working) continue;
    std::string notice(
        tr("O Morvik foi fechado no meio desta tarefa e acabou de reabrir. Continue a tarefa de "
           "onde parou.",
           "Morvik was closed in the middle of this task and has just reopened. Continue the task "
           "where you left off."));
    if (owned) notice = append_pending_notices(st, plan.mission, task.task, notice);
    callbacks.type_prompt(st, task.pane, notice);
  }
  for (const ShellToReopen& shell : plan.shells) {
    paineis::PaneLaunchRequest request;
    request.folder = shell.worktree;
    // A shell that cannot be reopened shows its failure in its own pane.
    (void)spawn_mission_pane(st, callbacks.emit_agent_state, shell.pane, std::move(request));
  }
  apply_mission_effects(st, callbacks, plan.mission, std::move(plan.effects));
}

// Ends in one of three ways: a readable result file is left for the watch, an unreadable one
// blocks the consolidation, and with no file the agent is launched again.
void resume_consolidation(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission) {
  // Both paths are copied because reading files and launching the agent happen after the missions
  // lock is released.
  struct Work {
    std::filesystem::path worktree;
    std::filesystem::path project;
  };
  std::optional<Work> work;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end() || !maestro::agent_consolidation_open(found->second.mission) ||
        !found->second.integracao) {
      return;
    }
    work = Work{found->second.integracao->worktree, found->second.project_path};
  }
  std::vector<maestro::MissionEffect> effects;
  if (file_present(work->worktree, kConsolidacaoJson)) {
    // A readable result is the watch's to take. Nothing writes the file any
    // more after a restart, so one cut short or not UTF-8 is as unreadable as
    // one that says no known status.
    if (std::holds_alternative<ConsolidationResult>(read_consolidation_result(work->worktree))) return;
    effects = feed_mission_event(st, mission,
                                 maestro::ev::consolidation_blocked{std::string(
                                     tr("resultado da consolidação ilegível", "consolidation result unreadable"))});
    apply_mission_effects(st, callbacks, mission, std::move(effects));
    return;
  }
  const std::string pane = consolidation_pane_id(mission);
  // Asked before the launch, because the call also forgets a session that cannot be resumed, and
  // its answer decides what the agent is given once it runs.
  const bool resumes = resumable_session(st, pane, work->worktree);
  const AgentKind agent = consolidation_agent_kind(st, work->project);
  if (auto started = start_consolidation_agent(st, callbacks, mission, work->worktree, work->project, agent);
      !started) {
    log::warn("app_lib::commands", "agente da consolidação da missão {} não retomado: {}", mission,
              started.error().texto);
    effects = feed_mission_event(
        st, mission,
        maestro::ev::consolidation_blocked{
            fmt::format(fmt::runtime(is_english() ? "the agent did not come back: {}" : "o agente não voltou: {}"),
                        started.error().texto)});
  } else if (resumes) {
    callbacks.type_prompt(st, pane,
                          std::string(tr("O Morvik foi fechado no meio da consolidação e acabou de reabrir. "
                                         "Continue a consolidação de onde parou.",
                                         "Morvik was closed in the middle of the consolidation and has just "
                                         "reopened. Continue the consolidation where you left off.")));
  } else {
    // A fresh agent has no conversation to continue, so "go on where you left off" would mean
    // nothing to it. It is sent the consolidation's resources instead.
    effects.push_back({.kind = maestro::EffectKind::send_consolidation_resources});
  }
  // For a resumed agent the list is empty, and the call still matters: apply_mission_effects
  // announces the mission to the UI even with no effects.
  apply_mission_effects(st, callbacks, mission, std::move(effects));
}

}  // namespace

void resume_after_restart(estado::AppState& st, const MissionCallbacks& callbacks) {
  // Started first because its answer names the missions whose open merge is being settled; the
  // loop below must know them before it issues any work.
  const std::set<std::int64_t> settling = start_restart_merge_worker(st);
  std::vector<MissionResumePlan> resumed;
  std::vector<LandingCheck> landings;
  std::vector<std::int64_t> consolidations;
  PaneRoles roles;
  {
    // Both locks are held for the whole loop, so it gathers data and updates missions but launches
    // nothing. Slow work such as git and terminals waits until the block ends.
    auto missions = st.open_missions.lock();
    auto store = st.store.lock();
    for (auto& [id, open] : missions->missions) {
      for (const maestro::Task& task : open.mission.tarefas) {
        // A task without a pane has no role to restore. If mission 7 has tasks 1 and 2 and only
        // task 1 has a pane, the single entry is TaskPane{7, 1}.
        const auto runtime = open.tarefas_vivas.find(task.id());
        if (runtime != open.tarefas_vivas.end() && runtime->second.painel) {
          roles.emplace_back(*runtime->second.painel, estado::TaskPane{id, task.id()});
        }
      }
      // The pane gets its role back whenever the mission has a consolidation, whereas the agent is
      // resumed only while that consolidation is still open.
      if (open.mission.consolidacao) roles.emplace_back(consolidation_pane_id(id), estado::ConsolidationPane{id});
      if (maestro::agent_consolidation_open(open.mission)) consolidations.push_back(id);
      // Placed after the roles on purpose: a mission whose merge is being settled keeps its panes,
      // but its tasks and landing must wait for the merge's outcome.
      if (settling.contains(id)) continue;
      if (issues_its_work_again(open.mission.estado)) {
        resumed.push_back(resume_mission_tasks(*store, open));
      } else if (open.mission.estado == MissionState::levando) {
        landings.push_back({open.project_path, id, open.base_branch});
      }
    }
  }
  // Must come before reopen_tasks, which reads these roles to decide whether an agent gets the
  // mission environment.
  record_pane_roles(st, std::move(roles));
  for (const auto& check : landings) check_landing(st, callbacks, check);
  for (auto& plan : resumed) reopen_tasks(st, callbacks, std::move(plan));
  for (const std::int64_t id : consolidations) resume_consolidation(st, callbacks, id);
}

namespace {

// What a maestro launch needs, copied while the missions lock is held so the launch can happen
// without it.
struct MaestroReopen {
  std::int64_t mission;
  std::string pane;
  std::filesystem::path project;
  AgentKind agente;
  // A copy of the mission while it still plans: its maestro is told to go on,
  // or given its request again.
  std::optional<estado::OpenMission> planning;
};

// What a maestro cut off while planning is typed once it is back.
std::optional<std::string> maestro_resume_text(estado::AppState& st, const MaestroReopen& r) {
  // A mission in plano_pronto carries no copy, so its maestro comes back with nothing typed.
  if (!r.planning) return std::nullopt;
  if (resumable_session(st, r.pane, r.project)) {
    return std::string(
        tr("O Morvik foi fechado no meio do planejamento e acabou de reabrir. Continue o planejamento de onde parou.",
           "Morvik was closed in the middle of the planning and has just reopened. Continue the planning where you "
           "left off."));
  }
  const auto types = project_task_types(*st.store.lock(), r.project);
  auto prompt = planner_prompt(*r.planning, types);
  if (!prompt) {
    log::warn("app_lib::commands", "pedido da missão {} não refeito: {}", r.mission, prompt.error().texto);
    // A request that cannot be rebuilt does not stop the launch: the maestro still reopens, with
    // nothing typed.
    return std::nullopt;
  }
  return std::move(*prompt);
}

// In both states the maestro's terminal is reopened, but only planejando has unfinished work to go
// on with.
bool still_planning(MissionState estado) {
  return estado == MissionState::planejando || estado == MissionState::plano_pronto;
}

struct CleanedMission {
  std::filesystem::path project;
  std::int64_t mission = 0;
  bool landed = false;
};

// A clean-up finished in an earlier run may have left kept tips that are
// needless now: a branch took them in since, or that run dropped none.
void drop_kept_tips_of_cleaned_missions(const MissionHandle& handle, estado::AppState& st) {
  std::vector<CleanedMission> cleaned;
  {
    auto missions = st.open_missions.lock();
    for (const auto& [id, open] : missions->missions) {
      // A mission counts as landed when merge_commit is set at all, including the empty value
      // check_landing stores for an unknown commit.
      if (open.limpeza) cleaned.push_back({open.project_path, id, open.merge_commit.has_value()});
    }
  }
  if (cleaned.empty()) return;
  // The job owns its list and refers to nothing else in this function, since a worker may run it
  // after the function has returned.
  auto job = [cleaned = std::move(cleaned)] {
    for (const auto& done : cleaned) {
      // The default Resultado stands for success, so a mission that did not land goes straight to
      // the second step. If the first step fails, the second is skipped and the first error is the
      // one logged.
      auto dropped = done.landed ? drop_replaced_integration_tip(done.project, done.mission) : Resultado<void>{};
      if (dropped) dropped = drop_needless_kept_tips(done.project);
      if (!dropped) {
        log::warn("app_lib::commands", "pontas guardadas da missão {} mantidas: {}", done.mission,
                  dropped.error().texto);
      }
    }
  };
  // Without workers the job runs on the calling thread and is finished before this returns.
  if (!handle.workers) return job();
  handle.workers->run(std::move(job));
}

}  // namespace

void restore_mission_panes(const MissionHandle& handle, estado::AppState& st) {
  std::vector<MaestroReopen> reopen;
  PaneRoles roles;
  {
    auto missions = st.open_missions.lock();
    for (const auto& [id, open] : missions->missions) {
      if (!open.painel_maestro) continue;
      // The role is restored for a maestro pane in any mission state; the check below limits just
      // the relaunch to missions still planning.
      roles.emplace_back(*open.painel_maestro, estado::MaestroPane{id});
      if (!still_planning(open.mission.estado)) continue;
      reopen.push_back({.mission = id,
                        .pane = *open.painel_maestro,
                        .project = open.project_path,
                        .agente = open.agente_maestro,
                        .planning = open.mission.estado == MissionState::planejando
                                        ? std::optional<estado::OpenMission>(open)
                                        : std::nullopt});
    }
  }
  record_pane_roles(st, std::move(roles));
  // A maestro cut off while planning gets its terminal back: in its saved
  // session, told to go on, or afresh with its request once more.
  for (const auto& r : reopen) {
    // Worked out before the launch, because it also forgets a session that cannot be resumed, and
    // the launch should not find that one saved.
    const auto prompt = maestro_resume_text(st, r);
    if (auto launched = launch_maestro(st, handle, r.mission, r.pane, r.project, r.agente); !launched) {
      log::warn("app_lib::commands", "maestro da missão {} não reaberto: {}", r.mission, launched.error().texto);
    } else if (prompt) {
      paineis::type_prompt_in_pane(st, r.pane, *prompt);
    }
  }
  resume_after_restart(st, mission_callbacks(handle));
  drop_kept_tips_of_cleaned_missions(handle, st);
}

}  // namespace morvik::missoes
