#pragma once
#include <filesystem>
#include <functional>

namespace morvik {

// Calls `file` with the path of every entry below `root` that is not a
// folder, depth first in listing order: a folder's entries come where the
// folder was listed. `root` may itself be a link; below it no link is ever
// followed into a folder: a link is passed to `file` like any other entry, so
// whoever opens it must check what it opened (`open_regular_file`). A folder
// met again (the same device and inode, as a bind mount inside itself gives)
// is not walked twice. A folder that cannot be listed and an entry whose kind
// cannot be read are skipped. Nothing is opened but folders.
// Thread: any.
void walk_files(const std::filesystem::path& root, const std::function<void(const std::filesystem::path&)>& file);

}  // namespace morvik
