#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/estado/worktree_guardado.hpp"
#include "desktop/missoes/tarefa/task_worktree.hpp"
#include "desktop/paineis/lancamento.hpp"

// What a task's start reads from its mission, and the environment of every
// pane that works for a mission.
namespace morvik::missoes {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// The branch recorded when the task started (even for a task since gone),
// else the one its title gives; none for an unknown task that never started.
std::optional<std::string> task_branch_name(const estado::OpenMission& mission, std::uint32_t task);

// The branches of those tasks, in order; tasks without one are skipped.
std::vector<std::string> collect_task_branches(const estado::OpenMission& mission,
                                               const std::vector<std::uint32_t>& tasks);

// None unless the task is preparando and the mission has its base commit.
std::optional<TaskLaunch> task_worktree_and_branch(const estado::OpenMission& mission, std::uint32_t task);

// The task's runtime entry (made when missing) takes the launch's branch,
// worktree and pane.
void record_task_launch(estado::OpenMission& mission, const TaskLaunch& launch);

// What reopening a task's agent needs.
struct TaskLaunchSpec {
  std::vector<std::string> dependency_branches{};
  AgentKind agente = AgentKind::claude;
  std::optional<std::string> modelo{};
  std::optional<Esforco> esforco{};
};
std::optional<TaskLaunchSpec> task_launch_spec(const estado::OpenMission& mission, std::uint32_t task);

// PATH (shims first), MORVIK_EXE, MORVIK_PROJETO, MORVIK_MISSAO,
// MORVIK_IDIOMA and, with a task, MORVIK_TAREFA; empty when the mission is
// not open.
EnvPairs mission_agent_environment(estado::AppState& st, std::int64_t mission, std::optional<std::uint32_t> task);

void clear_exit_expected(estado::AppState& st, std::int64_t mission, std::uint32_t task);

// The task records exactly that pane while preparando, trabalhando or
// esperando_voce.
bool task_owns_pane(estado::AppState& st, std::int64_t mission, std::uint32_t task, const std::string& pane);

// The task's runtime entry, copied; none when the mission or entry is absent.
std::optional<estado::TaskRuntime> task_runtime(estado::AppState& st, std::int64_t mission, std::uint32_t task);

// The task's own agent opened at once in its worktree, with the mission
// environment of the task.
paineis::PaneLaunchRequest task_agent_request(estado::AppState& st, std::int64_t mission, std::uint32_t task,
                                              const std::filesystem::path& worktree, AgentKind agent,
                                              std::optional<std::string> model, std::optional<Esforco> effort);

void record_task_pane(estado::AppState& st, const std::string& pane, std::int64_t mission, std::uint32_t task);
// The same, for the task's acceptance about to start in the pane.
void record_acceptance_pane(estado::AppState& st, const std::string& pane, std::int64_t mission, std::uint32_t task);

// A pane folder under a project's ".morvik" must be one of the project's
// worktrees, checked just before a pane starts there: what lies in its place
// may have changed since it was prepared, and its own ".morvik", where the
// scripts run there write, no link. Any other folder passes, as none.
Resultado<std::optional<estado::WorktreeGuardado>> check_mission_pane_folder(const std::filesystem::path& folder);

// Opens the request in the pane at the size every mission pane starts at,
// once its folder passed check_mission_pane_folder.
Resultado<paineis::PtySpawnResult> spawn_mission_pane(estado::AppState& st, const paineis::AgentStateCallback& on_state,
                                                      const std::string& pane, paineis::PaneLaunchRequest request);

}  // namespace morvik::missoes
