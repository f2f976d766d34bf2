#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/erro.hpp"

// Merging branches and settling the conflicts a merge leaves open.
namespace morvik::git {

struct Merged {
  std::string commit;  // the new HEAD

  bool operator==(const Merged&) const = default;
};

// The merge stays open in the folder for someone to resolve.
struct Conflicts {
  std::vector<std::string> paths;

  bool operator==(const Conflicts&) const = default;
};

using MergeResult = std::variant<Merged, Conflicts>;

// A merge commit of `branch` into the folder's HEAD, even when a fast-forward
// would do. Refused while another merge is open. A failure that leaves no
// conflicted file backs out what the merge staged; what an earlier try of the
// same merge left staged (its git killed, its back-out stopped by a lock) is
// backed out before merging again.
Resultado<MergeResult> merge_no_ff(const std::filesystem::path& folder, std::string_view branch,
                                   std::string_view message);
// Whether the index holds exactly the tree git makes of merging `branch` into
// HEAD, and that tree differs from HEAD's: what a merge of `branch` that died
// before its commit, or whose abort was stopped, leaves staged. Nobody's work
// is in it that merging again would not bring back.
bool holds_unfinished_merge_of(const std::filesystem::path& folder, std::string_view branch);
// Commits the open merge once no path is unmerged; returns the new HEAD.
Resultado<std::string> commit_merge(const std::filesystem::path& folder);
Resultado<void> abort_merge(const std::filesystem::path& folder);

// Stops tracking those of `paths` that are tracked, keeping the files, and
// commits that; none when no path was tracked (then nothing is committed).
Resultado<std::optional<std::string>> untrack_and_commit(const std::filesystem::path& folder,
                                                         const std::vector<std::string>& paths,
                                                         std::string_view message);
// Drops from the index the unmerged paths that are in `paths`; returns the
// unmerged paths that are not.
Resultado<std::vector<std::string>> untrack_conflicted(const std::filesystem::path& folder,
                                                       const std::vector<std::string>& paths);
// Those of `paths` that still hold a line beginning with seven "<" or seven
// ">" followed by a blank or the line's end. Binary files are skipped.
Resultado<std::vector<std::string>> files_with_conflict_markers(const std::filesystem::path& folder,
                                                                const std::vector<std::string>& paths);

}  // namespace morvik::git
