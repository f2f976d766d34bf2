#pragma once
// Where the desktop's screenshot tool saves its pictures, and which of them
// was taken just now.
#include <chrono>
#include <filesystem>
#include <optional>

namespace morvik::anexos {

// The Pictures folder (XDG_PICTURES_DIR of "user-dirs.dirs" in the
// configuration folder, else "Pictures" in `home`), then "Screenshots", where
// GNOME and KDE save their screenshots.
std::filesystem::path screenshots_folder(const std::filesystem::path& home);

// The most recently written screenshot of the folder (subfolders not entered,
// hidden names skipped) written at most 600 s before `now`; on a tie the one
// listed first. What cannot be read counts as absent.
std::optional<std::filesystem::path> newest_recent_screenshot(const std::filesystem::path& folder,
                                                              std::chrono::system_clock::time_point now);

}  // namespace morvik::anexos
