/*
 * Applies a restart to one mission in memory and returns a plan of what to open and which effects
 * to run. resume_mission_tasks feeds the resume event, then, for an executing mission, sorts its
 * interrupted tasks into agents to reopen, shells to reopen and failures, and saves the outcome.
 * No terminal is opened here, so the caller can keep its locks during the call and act on the plan
 * afterwards.
 */
#include "desktop/missoes/motor/retomada_tarefas.hpp"

#include <algorithm>
#include <system_error>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/maestro/mission_rules.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/motor/supervisor.hpp"
#include "desktop/paineis/sessao_retomavel.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;
using maestro::TaskState;

void append(std::vector<maestro::MissionEffect>& to, std::vector<maestro::MissionEffect> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The rules end an agent that left no result as falhou; a restart knows
// better why it ended, and says so.
void fail_unresumable(estado::OpenMission& open, std::uint32_t task, TaskState state, std::string motivo,
                      std::vector<maestro::MissionEffect>& effects) {
  // The event runs first so the rules can react to the lost agent and add their effects; the state
  // and reason they set are then overwritten. A task with no worktree thus ends as preparo_falhou.
  append(effects, maestro::run_mission_event(open.mission, maestro::ev::exited_without_result{task}));
  maestro::Task* t = maestro::mission_task(open.mission, task);
  if (t == nullptr) return;
  t->estado = state;
  t->motivo = std::move(motivo);
}

void resume_running_tasks(store::Store& store, estado::OpenMission& open, MissionResumePlan& plan) {
  // The ids are copied because fail_unresumable runs a mission event inside the loop. Looking each
  // task up again by id avoids relying on references into a list the event may change.
  std::vector<std::uint32_t> order;
  for (const maestro::Task& task : open.mission.tarefas) order.push_back(task.id());
  for (const std::uint32_t id : order) {
    const maestro::Task* task = maestro::mission_task(open.mission, id);
    const auto runtime = open.tarefas_vivas.find(id);
    if (task == nullptr || runtime == open.tarefas_vivas.end() || !runtime->second.painel ||
        !runtime->second.worktree) {
      continue;
    }
    const std::string pane = *runtime->second.painel;
    const std::filesystem::path worktree = *runtime->second.worktree;
    // With the error code, a folder that cannot be examined counts as missing instead of throwing.
    std::error_code ignored;
    const bool worktree_exists = std::filesystem::is_directory(worktree, ignored);
    const TaskState state = task->estado;
    if (state == TaskState::trabalhando || state == TaskState::esperando_voce) {
      if (!worktree_exists) {
        fail_unresumable(open, id, TaskState::preparo_falhou,
                         std::string(tr("o worktree da tarefa sumiu", "the task worktree is gone")), plan.effects);
      } else {
        // Without a session the task gets a send_prompt effect and both flags below stay false. A
        // task in trabalhando therefore receives either the notice or its full request, not both.
        const bool resumes = paineis::keep_session_to_resume(store, pane, worktree);
        if (!resumes) {
          plan.effects.push_back({.kind = maestro::EffectKind::send_prompt, .tarefa = id});
        }
        plan.tasks.push_back({.task = id,
                              .pane = pane,
                              .worktree = worktree,
                              .agent = task->plano.agente,
                              .model = task->plano.modelo,
                              .effort = task->plano.esforco,
                              .was_working = resumes && state == TaskState::trabalhando,
                              .turn_ended = resumes && waits_on_turn_without_result(*task)});
      }
    } else if (state == TaskState::conflito_nas_dependencias && worktree_exists) {
      plan.shells.push_back({pane, worktree});
    }
  }
}

}  // namespace

MissionResumePlan resume_mission_tasks(store::Store& store, estado::OpenMission& mission) {
  MissionResumePlan plan{.mission = mission.mission.id};
  if (mission.mission.estado != MissionState::executando) {
    plan.effects = mission_apply(mission, store, maestro::ev::resume{});
    return plan;
  }
  plan.effects = maestro::run_mission_event(mission.mission, maestro::ev::resume{});
  resume_running_tasks(store, mission, plan);
  // Saved after the tasks are sorted, so failures and their reasons are included. A failed save is
  // logged and the plan is still returned.
  if (auto saved = save_mission(mission, store); !saved) {
    log::warn(kLogTarget, "missão {} não gravada: {}", mission.mission.id, saved.error().texto);
  }
  return plan;
}

}  // namespace morvik::missoes
