/*
 * Gives a task's branch name and the environment for a mission's agents, both read from the open
 * mission.
 */
#include "desktop/missoes/lancamento_tarefa.hpp"

#include "core/plataforma/ambiente.hpp"
#include "desktop/paineis/mcp_missao.hpp"

namespace morvik::missoes {

std::optional<std::string> task_branch_name(const estado::OpenMission& mission, std::uint32_t task) {
  // The recorded branch comes first because the computed name depends on the title: were the title
  // edited later, it could name another branch.
  if (const auto found = mission.tarefas_vivas.find(task); found != mission.tarefas_vivas.end() && found->second.branch) {
    return found->second.branch;
  }
  const maestro::Task* planned = maestro::mission_task(mission.mission, task);
  if (planned == nullptr) return std::nullopt;
  return computed_task_branch(mission.mission.id, task, planned->plano.titulo);
}

EnvPairs mission_agent_environment(estado::AppState& st, std::int64_t mission, std::optional<std::uint32_t> task) {
  std::filesystem::path project;
  {
    // The project path is copied out within this block, so the lock is released before the
    // environment is built.
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return {};
    project = found->second.project_path;
  }
  // The has_value flag tells a real task 0 from no task, as both pass 0 as the number.
  return paineis::ambiente_da_coordenacao(st.bin_dir, st.exe_path, project, mission, task.has_value(),
                                          task.value_or(0), plataforma::refresh_path_from_registry());
}

}  // namespace morvik::missoes
