#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/workspace/preparo.hpp"
#include "core/workspace/projeto_json.hpp"

// Each task of a mission works in a git worktree and on a branch of its own.
namespace morvik::missoes {

// What starting one task needs, copied out of the mission so that the
// preparation runs without the missions lock.
struct TaskLaunch {
  std::filesystem::path project{};
  std::filesystem::path worktree{};
  std::string branch{};
  std::string base{};  // the mission's base commit
  std::vector<std::string> dependency_branches{};
  std::string pane{};
  std::vector<std::string> anexos{};
  std::optional<std::string> modelo{};
  std::optional<Esforco> esforco{};
  std::int64_t mission = 0;
  std::uint32_t task = 0;
  AgentKind agente = AgentKind::claude;
};

// ASCII letters and digits of the lower-cased, accent-folded title, every
// other run of characters one hyphen, none at either end, at most 40 long.
std::string task_slug(std::string_view titulo);

// "zd-<mission>-<task>-<slug>", or "zd-<mission>-<task>" for an empty slug.
std::string computed_task_branch(std::int64_t mission, std::uint32_t task, std::string_view titulo);

// "<project>/.morvik/worktrees/<mission>/<task>".
std::filesystem::path task_worktree_path(const std::filesystem::path& project, std::int64_t mission,
                                         std::uint32_t task);

// "tarefa-<mission>-<task>".
std::string default_task_pane(std::int64_t mission, std::uint32_t task);

// "<project>/.morvik/anexos/<mission>/<task>", where a task's attachments are copied.
std::filesystem::path task_attachments_folder(const std::filesystem::path& project, std::int64_t mission,
                                              std::uint32_t task);

// Creates the worktree on its branch the first time, reuses it afterwards,
// readies its `.morvik` folder, copies the attachments, settles a merge left
// open, merges the dependencies still missing, and returns the script that
// copies the `copiar` entries and runs the project's `preparo` before the agent,
// both as `config` has them: the configuration the user allowed, read once. A
// merge stopped on its conflicts gives the script that says so (exit 98).
Resultado<workspace::PreparoScript> prepare_task_worktree(const TaskLaunch& launch,
                                                          const workspace::ProjectConfig& config);

// Concludes or aborts a merge left open in the worktree, then gives the
// dependency branches its HEAD does not contain yet.
Resultado<std::vector<std::string>> pending_dependency_merges(const std::filesystem::path& worktree,
                                                              const std::vector<std::string>& branches);

// The branches, in order, that are not ancestors of HEAD; any git failure keeps one.
std::vector<std::string> unmerged_branches(const std::filesystem::path& folder,
                                           const std::vector<std::string>& branches);

}  // namespace morvik::missoes
