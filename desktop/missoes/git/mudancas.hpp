#pragma once
#include <filesystem>

#include "core/base/erro.hpp"
#include "desktop/estado/worktree_guardado.hpp"

// Whether a folder holds the user's uncommitted work, as opposed to the
// program's own files.
namespace morvik::missoes {

// Which changes count: all, or only those the index does not hold, when what
// it holds is known to be the program's.
enum class ChangesCounted { all, unstaged };

// True when the folder's repository has uncommitted changes other than the
// program's folder and its own ".gitignore" lines.
Resultado<bool> has_user_changes(const estado::WorktreeGuardado& worktree,
                                 ChangesCounted counted = ChangesCounted::all);

}  // namespace morvik::missoes
