#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/maestro/mission_event.hpp"

// What the end of a task's pane means, and the git work that leaves a task's
// branch clean afterwards.
namespace morvik::missoes {

namespace exit_outcome {
struct Event {
  maestro::MissionEvent event;
};
struct Ignore {};
// The preparation stopped inside a conflicted merge of a dependency branch.
struct DependencyConflict {};
// The agent ended and left a result file.
struct TakeResult {};
// The acceptance command of a task under test ended.
struct AcceptanceFinished {};
}  // namespace exit_outcome

using PaneExitOutcome = std::variant<exit_outcome::Event, exit_outcome::Ignore, exit_outcome::DependencyConflict,
                                     exit_outcome::TakeResult, exit_outcome::AcceptanceFinished>;

// Exit codes of the preparation script, before the agent starts.
inline constexpr std::int32_t kPreparoFalhou = 97;
inline constexpr std::int32_t kMergeDaDependenciaFalhou = 98;
inline constexpr std::int32_t kProgramaNaoEncontrado = 127;

PaneExitOutcome setup_exit_event(maestro::TaskState state, std::uint32_t task, std::int32_t exit_code,
                                 bool preparation_marker, bool result_file, AgentKind agent);

// Commits what the agent left uncommitted (`work_entries`: never the excluded
// paths, what git ignores or what the last acceptance run wrote) as
// "zd: alterações restantes da tarefa <id>", then lists the branch's commits
// since `base`. Refused when the worktree is not on the expected branch.
Resultado<std::vector<std::string>> commit_task_leftovers(const std::filesystem::path& worktree, std::uint32_t task,
                                                          std::string_view base, std::string_view expected_branch,
                                                          const std::vector<std::string>& excluded);

// The branches, in order, the folder's HEAD does not contain yet; every one
// when the folder is no repository.
std::vector<std::string> pending_merges(const std::filesystem::path& folder, const std::vector<std::string>& branches);
std::vector<std::string> branches_not_in_head(const std::filesystem::path& repository,
                                              const std::vector<std::string>& branches);

// A merge in progress or files still unmerged.
bool merge_state(const std::filesystem::path& folder);

// A merge in progress, or (when asked) files changed since `revision` that
// still hold conflict markers; false when the folder is no repository.
bool worktree_has_open_merge(const std::filesystem::path& folder, std::string_view revision,
                             bool count_conflict_markers);

std::optional<std::string> abort_merge_if_any(const std::filesystem::path& folder);

// Files that differ from `revision` and still hold a conflict marker; any
// failure is logged and gives none.
std::vector<std::string> conflicted_files(const std::filesystem::path& folder, std::string_view revision);

// The log target of the missions' warnings.
inline constexpr std::string_view kAlvoLogMissoes = "app_lib::missions";

}  // namespace morvik::missoes
