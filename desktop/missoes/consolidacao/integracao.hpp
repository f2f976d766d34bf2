#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/merge.hpp"
#include "desktop/estado/missao_aberta.hpp"

// The integration worktree, where a mission's approved branches come together.
namespace morvik::missoes {

// "zd-<mission>-integracao"
std::string integration_branch_name(std::int64_t mission);

// A fresh worktree on a new integration branch, its record keeping where the
// base branch stood, at `base_commit`; an earlier
// one, with whatever it held, is discarded first.
Resultado<estado::Integracao> ensure_integration_worktree(const std::filesystem::path& project, std::int64_t mission,
                                                          std::string_view base_commit,
                                                          const std::optional<std::string>& base_branch);
// The worktree, its record and its branch, whichever exist; a branch tip no
// other branch holds stays under `kept_tip_ref`.
Resultado<void> remove_integration_worktree(const std::filesystem::path& project, std::int64_t mission);

// A merge commit of `branch` into the worktree's branch, with the working
// files kept out of the result. A conflict only on working files concludes.
Resultado<git::MergeResult> merge_branch_into(const std::filesystem::path& worktree, std::string_view branch,
                                              std::string_view message);

// Whether the base branch moved under the consolidation: its name and where
// it stood when the integration worktree was made.
struct BaseCheck {
  std::string branch;
  std::string base_ref;
};

// The inspection before a consolidation is accepted: none when the worktree
// is on its branch, holds every approved branch, no open merge, no conflict
// marker, no uncommitted change outside `own_paths` and no committed working
// file; otherwise the first problem found.
std::optional<std::string> check_integration_worktree(const std::filesystem::path& worktree,
                                                      std::string_view base_commit,
                                                      const std::vector<std::string>& approved_branches,
                                                      const std::vector<std::string>& own_paths,
                                                      std::string_view integration_branch,
                                                      const std::optional<BaseCheck>& base_check);

}  // namespace morvik::missoes
