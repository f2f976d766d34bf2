#pragma once
#include <filesystem>
#include <functional>

namespace morvik {

// Calls `file` with the path of every entry below `root` that is not a
// folder, depth first in listing order: a folder's entries come where the
// folder was listed. A link to a folder is walked as that folder; any other
// link, a pipe or a device is passed to `file` like a file, so whoever opens
// it must check what it opened (`open_regular_file`). A folder met again (the
// same device and inode: a link back up, a bind mount inside itself) is not
// walked twice, so no layout makes the walk go round. A folder that cannot be
// listed is skipped. Nothing is opened but folders.
// Thread: any.
void walk_files(const std::filesystem::path& root, const std::function<void(const std::filesystem::path&)>& file);

}  // namespace morvik
