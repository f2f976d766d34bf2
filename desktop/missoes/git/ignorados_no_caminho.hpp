#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"
#include "desktop/estado/worktree_guardado.hpp"

namespace morvik::missoes {

// The files of the worktree that git does not track and that merging `incoming`
// into the folder's branch would write over: a path the merge changes, or a
// folder on its way, already there as an untracked file, and what lies
// untracked under a folder the merge replaces by a file. Once the folder has
// no other untracked file these are ignored ones, which git replaces without
// a word. Sorted; empty when `incoming` does not exist.
Resultado<std::vector<std::string>> untracked_files_the_merge_writes(const estado::WorktreeGuardado& worktree,
                                                                     std::string_view incoming);

}  // namespace morvik::missoes
