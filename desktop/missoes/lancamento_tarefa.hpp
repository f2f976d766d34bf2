#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/task_worktree.hpp"

// What a task's start reads from its mission, and the environment of every
// pane that works for a mission.
namespace morvik::missoes {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// The branch recorded when the task started (even for a task since gone),
// else the one its title gives; none for an unknown task that never started.
std::optional<std::string> task_branch_name(const estado::OpenMission& mission, std::uint32_t task);

// PATH (shims first), MORVIK_EXE, MORVIK_PROJETO, MORVIK_MISSAO,
// MORVIK_IDIOMA and, with a task, MORVIK_TAREFA; empty when the mission is
// not open.
EnvPairs mission_agent_environment(estado::AppState& st, std::int64_t mission, std::optional<std::uint32_t> task);

}  // namespace morvik::missoes
