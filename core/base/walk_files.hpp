#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>

namespace morvik {

// Calls `file` with the path of every entry below `root` that is not a
// folder, depth first in listing order: a folder's entries come where the
// folder was listed. Folders are entered down to `levels` below the root
// (the root's own entries are level 1), so a layout of year, month and day
// folders takes 3; entries of the last level are passed on, folders among
// them skipped. A link to a folder is walked as that folder; any other link,
// a pipe or a device is passed to `file` like a file, so whoever opens it
// must check what it opened (`open_regular_file`). A folder met again (the
// same device and inode: a link back up, a bind mount inside itself) is not
// walked twice, and neither the root nor any folder above it (the home, `/`)
// is ever entered, so no layout makes the walk go round or out over the disk.
// A folder that cannot be listed is skipped. Nothing is opened but folders.
// Thread: any.
void walk_files(const std::filesystem::path& root, std::size_t levels,
                const std::function<void(const std::filesystem::path&)>& file);

}  // namespace morvik
