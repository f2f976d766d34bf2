#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"

// Local branches and linked worktrees.
namespace morvik::git {

// "refs/heads/<name>": a branch name from git's output or a stored record,
// such as "-x" or one a tag shares, always means that branch.
std::string branch_ref(std::string_view name);

// Yes/no questions: any failure is false.
bool branch_exists(const std::filesystem::path& folder, std::string_view name);
// Whether git accepts the name for a branch. A name beginning with "-" is
// refused without asking git, which would read it as an option.
bool valid_branch_name(const std::filesystem::path& folder, std::string_view name);

Resultado<void> create_branch(const std::filesystem::path& folder, std::string_view name, std::string_view start_point);
Resultado<void> delete_branch(const std::filesystem::path& folder, std::string_view name, bool force);
// Local branch names that begin with `prefix` (empty keeps all), in byte order.
Resultado<std::vector<std::string>> local_branches(const std::filesystem::path& folder, std::string_view prefix);

// A new worktree at `path` on a new branch made from `base`.
Resultado<void> add_worktree(const std::filesystem::path& folder, const std::filesystem::path& path,
                             std::string_view branch, std::string_view base);
// A new worktree at `path` with the existing `branch` checked out.
Resultado<void> add_worktree_for_branch(const std::filesystem::path& folder, const std::filesystem::path& path,
                                        std::string_view branch);
Resultado<void> remove_worktree(const std::filesystem::path& folder, const std::filesystem::path& path, bool force);
Resultado<void> prune_worktrees(const std::filesystem::path& folder);
// `git worktree list --porcelain`, read only while no worktree of the
// repository is being made or removed.
Resultado<std::string> list_worktrees(const std::filesystem::path& folder);

}  // namespace morvik::git
