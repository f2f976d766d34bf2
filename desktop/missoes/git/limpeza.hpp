#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "desktop/estado/missao_aberta.hpp"

// Removing a finished or cancelled mission's worktrees, branches and folders.
namespace morvik::missoes {

// Where the tip of a deleted mission branch that no other branch holds is kept.
std::string kept_tip_ref(std::int64_t mission, std::string_view branch);

// Deletes a mission branch, first keeping its tip under `kept_tip_ref` when
// no other local branch contains it, so no commit becomes unreachable.
Resultado<void> delete_mission_branch(const std::filesystem::path& project, std::int64_t mission,
                                      const std::string& branch);

// Drops each kept tip whose commit a local branch now holds. Other kept tips
// are no holders: one of them may go later, as the replaced integration does.
Resultado<void> drop_needless_kept_tips(const std::filesystem::path& project);

// Once a mission has landed, the integration tip kept when an earlier
// integration of it was discarded holds only work the landed one replaced.
Resultado<void> drop_replaced_integration_tip(const std::filesystem::path& project, std::int64_t mission);

// Removes the mission's worktrees (except those holding uncommitted work, and
// their branches), its branches and its folders under ".morvik". Changes
// under ".morvik/" and in the task's excluded paths are not work. The base
// branch is never deleted, and no commit becomes unreachable: a deleted
// branch's tip that no other branch contains stays under `kept_tip_ref`, and
// kept tips made needless go (`drop_needless_kept_tips`).
// Stops at the first failure; what was removed stays removed.
Resultado<estado::Limpeza> cleanup_mission(const std::filesystem::path& project, std::int64_t mission,
                                           const std::optional<std::string>& base_branch);

}  // namespace morvik::missoes
