#pragma once
#include <filesystem>

#include "core/base/erro.hpp"

// git writes inside its folder by name: it appends to a reflog, replaces a
// merge message in place, deletes a worktree record whose work tree is gone,
// and makes files in a folder of refs or objects. A folder copied with its
// .git may hold a link (or a reflog hard-linked elsewhere) at any of those
// names, and every such write would land where it leads.
namespace morvik::git {

// Refused (`recusado`, naming the path to remove) when the git folder holds
// a symbolic link anywhere but in its hooks folder (whose programs are
// listed as such); a regular file under logs/ with more than one hard link;
// or a merge's, a commit's or a rebase's working file (MERGE_*,
// COMMIT_EDITMSG, SQUASH_MSG, AUTO_MERGE, gc.log, and what sequencer/,
// rebase-*/ and rr-cache/ hold) that is not a plain file or folder. Links
// are never followed; objects/ is looked at only down to its folders, as git
// writes an object only through a new file in them and a pack only in
// objects/pack. Each folder is listed again only when it changed since.
// Thread: any.
Resultado<void> conferir_pasta_git(const std::filesystem::path& pasta_git);
// The same for a work tree's own git folder and its repository's common one,
// each folder once.
Resultado<void> conferir_pastas_git(const std::filesystem::path& pasta_git, const std::filesystem::path& pasta_comum);

}  // namespace morvik::git
