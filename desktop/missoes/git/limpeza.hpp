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

// The branches the mission made or may have made: each task's recorded
// branch, or the name its start gives it (a start that failed half-way may
// have made it), and the integration branch.
std::vector<std::string> mission_branches(const estado::OpenMission& open);

// Removes the mission's worktrees (except those holding work, and their
// branches), those of `branches` that exist, and its folders under
// ".morvik". Changes under ".morvik/" and in the task's excluded paths are
// not work, nor what git ignores or the last acceptance run wrote; a kept
// worktree names what it holds. The base branch is never deleted, and no
// commit becomes unreachable: a deleted branch's tip that no other branch
// contains stays under `kept_tip_ref`, and kept tips made needless go
// (`drop_needless_kept_tips`).
// Stops at the first failure; what was removed stays removed.
Resultado<estado::Limpeza> cleanup_mission(const std::filesystem::path& project, std::int64_t mission,
                                           const std::optional<std::string>& base_branch,
                                           const std::vector<std::string>& branches);

// A kept worktree's removal: `ainda` when it now holds other work than its
// record names (nothing removed; the record to show instead), otherwise the
// branch deleted with it, if one of the mission's was checked out there.
struct RemocaoDoMantido {
  std::optional<estado::Mantido> ainda{};
  std::optional<std::string> branch{};

  bool operator==(const RemocaoDoMantido&) const = default;
};

// Removes a worktree a clean-up kept, losing what `kept` names, and its
// branch when it is one of `branches` but the base, as `cleanup_mission`
// deletes one.
Resultado<RemocaoDoMantido> remove_kept_worktree(const std::filesystem::path& project, std::int64_t mission,
                                                 const estado::Mantido& kept,
                                                 const std::optional<std::string>& base_branch,
                                                 const std::vector<std::string>& branches);

}  // namespace morvik::missoes
