/*
 * Derives what a task's launch needs from its mission, writes back what was launched, and opens
 * the panes of mission agents. Functions given an OpenMission take no lock, so the caller must
 * keep the mission from changing; those that look the mission up through AppState lock
 * open_missions themselves and hand back copies or plain answers. Recorded values win over
 * computed ones, which keeps a task on the same branch and pane from one start to the next.
 * Starting a pane goes through spawn_mission_pane, which checks the folder first.
 */
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"

#include "core/base/utf8.hpp"
#include "core/plataforma/ambiente.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/paineis/mcp_missao.hpp"

namespace morvik::missoes {

// The computed name depends on the title, so the record has to win: a task started under one title
// and renamed later still resolves to the branch its work is on.
std::optional<std::string> task_branch_name(const estado::OpenMission& mission, std::uint32_t task) {
  if (const auto runtime = mission.tarefas_vivas.find(task);
      runtime != mission.tarefas_vivas.end() && runtime->second.branch) {
    return runtime->second.branch;
  }
  const auto* found = maestro::mission_task(mission.mission, task);
  if (found == nullptr) return std::nullopt;
  return computed_task_branch(mission.mission.id, task, found->plano.titulo);
}

std::vector<std::string> collect_task_branches(const estado::OpenMission& mission,
                                               const std::vector<std::uint32_t>& tasks) {
  std::vector<std::string> branches;
  for (const auto id : tasks) {
    // The result can be shorter than the input, so positions do not match: for tasks 3, 9 and 4,
    // with 9 unknown and never started, it holds the branches of 3 and 4.
    if (auto branch = task_branch_name(mission, id)) branches.push_back(std::move(*branch));
  }
  return branches;
}

std::optional<TaskLaunch> task_worktree_and_branch(const estado::OpenMission& mission, std::uint32_t task) {
  const auto* found = maestro::mission_task(mission.mission, task);
  // This is the gate for a start: a task in another state gives none, and start_task_agent then
  // returns without effects.
  if (found == nullptr || found->estado != maestro::TaskState::preparando) return std::nullopt;
  auto branch = task_branch_name(mission, task);
  if (!branch || !mission.base_commit) return std::nullopt;
  // Only a task with no recorded pane gets the default one; a pane recorded by an earlier launch
  // is used again.
  std::string pane = default_task_pane(mission.mission.id, task);
  if (const auto runtime = mission.tarefas_vivas.find(task);
      runtime != mission.tarefas_vivas.end() && runtime->second.painel) {
    pane = *runtime->second.painel;
  }
  // The start keeps using this value after it has let go of the missions lock, so it must carry
  // all it needs from the mission.
  return TaskLaunch{.project = mission.project_path,
                    .worktree = task_worktree_path(mission.project_path, mission.mission.id, task),
                    .branch = std::move(*branch),
                    .base = *mission.base_commit,
                    .dependency_branches = collect_task_branches(mission, found->plano.depende_de),
                    .pane = std::move(pane),
                    .anexos = found->plano.anexos,
                    .modelo = found->plano.modelo,
                    .esforco = found->plano.esforco,
                    .mission = mission.mission.id,
                    .task = task,
                    .agente = found->plano.agente};
}

void record_task_launch(estado::OpenMission& mission, const TaskLaunch& launch) {
  auto& runtime = mission.tarefas_vivas[launch.task];
  runtime.branch = launch.branch;
  // The record holds the path as text, while the launch keeps the real path for work on the disk.
  runtime.worktree = utf8_lossy(launch.worktree.native());
  runtime.painel = launch.pane;
}

// Unlike task_worktree_and_branch, this asks for neither a state nor a base commit, so it also
// answers for tasks past their preparation.
std::optional<TaskLaunchSpec> task_launch_spec(const estado::OpenMission& mission, std::uint32_t task) {
  const auto* found = maestro::mission_task(mission.mission, task);
  if (found == nullptr) return std::nullopt;
  return TaskLaunchSpec{collect_task_branches(mission, found->plano.depende_de), found->plano.agente,
                        found->plano.modelo, found->plano.esforco};
}

EnvPairs mission_agent_environment(estado::AppState& st, std::int64_t mission, std::optional<std::uint32_t> task) {
  std::filesystem::path project;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return {};
    // Only the path is copied under the lock; the environment is put together after it is
    // released.
    project = found->second.project_path;
  }
  // The 0 for a missing task is a filler: the flag before it tells whether there is a task.
  return paineis::ambiente_da_coordenacao(st.bin_dir, st.exe_path, project, mission, task.has_value(), task.value_or(0),
                                          plataforma::refresh_path_from_registry());
}

void clear_exit_expected(estado::AppState& st, std::int64_t mission, std::uint32_t task) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return;
  // Looked up with find, so that clearing the flag does not create a runtime entry for a task that
  // has none.
  if (const auto runtime = found->second.tarefas_vivas.find(task); runtime != found->second.tarefas_vivas.end()) {
    runtime->second.reiniciando = false;
  }
}

bool task_owns_pane(estado::AppState& st, std::int64_t mission, std::uint32_t task, const std::string& pane) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return false;
  const auto* t = maestro::mission_task(found->second.mission, task);
  // The supervisor may already have moved a fast agent on to trabalhando or
  // esperando_voce; the pane is still the task's then.
  using maestro::TaskState;
  if (t == nullptr || (t->estado != TaskState::preparando && t->estado != TaskState::trabalhando &&
                       t->estado != TaskState::esperando_voce)) {
    return false;
  }
  const auto runtime = found->second.tarefas_vivas.find(task);
  // An entry with no pane recorded compares unequal to any name, so such a task owns nothing.
  return runtime != found->second.tarefas_vivas.end() && runtime->second.painel == pane;
}

std::optional<estado::TaskRuntime> task_runtime(estado::AppState& st, std::int64_t mission, std::uint32_t task) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return std::nullopt;
  const auto runtime = found->second.tarefas_vivas.find(task);
  if (runtime == found->second.tarefas_vivas.end()) return std::nullopt;
  // A copy that can be read without the lock, but it may be out of date as soon as it is returned.
  return runtime->second;
}

Resultado<std::optional<estado::WorktreeGuardado>> check_mission_pane_folder(const std::filesystem::path& folder) {
  // Success without a value means that the folder is not a mission's and had nothing to check; a
  // mission folder that fails the check is an error. Callers have to tell the two apart.
  if (!estado::mission_project_of(folder)) return std::nullopt;
  auto worktree = estado::WorktreeGuardado::da_missao(folder);
  if (!worktree) return std::unexpected(worktree.error());
  // The scripts run there write their reports under its .morvik.
  if (auto checked = worktree->pasta().conferir(".morvik"); !checked) return std::unexpected(checked.error());
  return std::optional(std::move(*worktree));
}

// Leaves the command unset; start_task_agent puts its preparation shell there and turns
// immediate_start off. If the mission is no longer open, the request is still built, with an empty
// environment.
paineis::PaneLaunchRequest task_agent_request(estado::AppState& st, std::int64_t mission, std::uint32_t task,
                                              const std::filesystem::path& worktree, AgentKind agent,
                                              std::optional<std::string> model, std::optional<Esforco> effort) {
  paineis::PaneLaunchRequest request;
  request.folder = worktree;
  request.agent = agent;
  request.model = std::move(model);
  request.effort = effort;
  request.env = mission_agent_environment(st, mission, task);
  return request;
}

// Replaces any earlier role of the pane. The generation is the latest at the time of the call;
// start_task_agent calls this before spawning, so it is the one from before the new terminal.
void record_task_pane(estado::AppState& st, const std::string& pane, std::int64_t mission, std::uint32_t task) {
  st.pane_roles.lock()->insert_or_assign(pane, estado::TaskPane{mission, task, st.pty.last_generation()});
}

// The last field is what sets an acceptance pane apart from the agent's own.
void record_acceptance_pane(estado::AppState& st, const std::string& pane, std::int64_t mission, std::uint32_t task) {
  st.pane_roles.lock()->insert_or_assign(pane, estado::TaskPane{mission, task, st.pty.last_generation(), true});
}

Resultado<paineis::PtySpawnResult> spawn_mission_pane(estado::AppState& st, const paineis::AgentStateCallback& on_state,
                                                      const std::string& pane, paineis::PaneLaunchRequest request) {
  // Kept in a local until the spawn returns, because folder_fd below is taken from the worktree
  // object it holds.
  const auto checked = check_mission_pane_folder(request.folder);
  if (!checked) return std::unexpected(checked.error());
  // The child starts in the folder just checked, whatever its path names by then.
  if (*checked) request.folder_fd = (*checked)->pasta().descritor();
  constexpr std::uint16_t kCols = 100;
  constexpr std::uint16_t kRows = 30;
  return paineis::spawn_agent_in_pane(st, on_state, pane, std::move(request), kCols, kRows);
}

}  // namespace morvik::missoes
