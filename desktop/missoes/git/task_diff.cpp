/*
 * Picks the base and branch a task's diff compares, failing with one message for an unknown task
 * and another for one lacking either.
 */
#include "desktop/missoes/git/task_diff.hpp"

#include "core/base/idioma.hpp"

namespace morvik::missoes {

Resultado<TaskDiffRefs> task_diff_base(const estado::OpenMission& mission, std::uint32_t task) {
  const auto* found = maestro::mission_task(mission.mission, task);
  if (found == nullptr) return falha(tr("tarefa não encontrada", "task not found"));
  const auto not_started = [] { return falha(tr("a tarefa ainda não começou", "the task has not started yet")); };
  // The task's own base wins: with "t1" on the task and "m0" on the mission, the diff starts at
  // "t1".
  const auto& base = found->base_tarefa ? found->base_tarefa : mission.base_commit;
  if (!base) return not_started();
  const auto runtime = mission.tarefas_vivas.find(task);
  if (runtime == mission.tarefas_vivas.end() || !runtime->second.branch) return not_started();
  return TaskDiffRefs{*base, *runtime->second.branch, runtime->second.ponta};
}

}  // namespace morvik::missoes
