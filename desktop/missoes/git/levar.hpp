#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/merge.hpp"
#include "core/maestro/mission_event.hpp"
#include "core/store/store.hpp"
#include "desktop/estado/missao_aberta.hpp"

// Landing a consolidated mission on its target branch.
namespace morvik::missoes {

// "zd: missão #<mission> — <first line of the request, trimmed, at most 60
// characters, then "…" when cut>".
std::string landing_message(std::int64_t mission, std::string_view request);

// The local branches a mission may land on: every one not beginning with
// "zd-", in byte order.
Resultado<std::vector<std::string>> target_branches(const std::filesystem::path& project);

// A new branch named `name` (trimmed) at the mission's base commit; returns
// the name as made.
Resultado<std::string> make_target_branch(const std::filesystem::path& project, std::string_view name,
                                          const std::optional<std::string>& base_commit);

// Makes an existing local branch the mission's target and saves the mission;
// the mission is unchanged when the store refuses.
Resultado<void> set_target_branch(store::Store& store, estado::OpenMission& mission, std::string_view branch);

// The same with a new branch made at the mission's base commit, deleted again
// when the store refuses.
Resultado<void> create_target_branch(store::Store& store, estado::OpenMission& mission, std::string_view name);

// Why the mission cannot land on `target` now; none when it can. Where the
// target is checked out, besides a merge in progress and uncommitted work,
// any git-ignored file the merge of the mission's integration branch would
// write over stops it: git would replace it without asking.
std::optional<std::string> check_can_land(const std::filesystem::path& project,
                                          const std::optional<std::string>& target, std::int64_t mission);

// The merge commit of the integration branch into `target`, made where the
// target is checked out, or in a temporary worktree when it is checked out
// nowhere. That worktree stays only while the merge is open on conflicts.
Resultado<git::MergeResult> land_in_temporary_worktree(const std::filesystem::path& project, std::int64_t mission,
                                                       std::string_view target, std::string_view request);

// The temporary landing worktree, its record and its folder, when present.
Resultado<void> remove_landing_worktree(const std::filesystem::path& project, std::int64_t mission);

// What a landing that a restart interrupted came to: `landed`,
// `landing_conflict` with the unmerged paths, or `operation_failed`.
maestro::MissionEvent check_final_merge(const std::filesystem::path& project, std::int64_t mission,
                                        const std::optional<std::string>& target);

}  // namespace morvik::missoes
