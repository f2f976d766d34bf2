#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace morvik::plataforma {

// Drops a leading "\\?\" (and turns "\\?\UNC\" into "\\"), unless the shorter
// form would be 260 characters or more. Paths of this system never carry the
// prefix, but paths stored by other machines may.
std::string strip_verbatim_prefix(std::string_view text);

// The path with `strip_verbatim_prefix` applied when its text is valid UTF-8;
// any other path comes back unchanged.
std::filesystem::path path_to_text(const std::filesystem::path& path);

// The path's bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_path_text(const std::filesystem::path& path);

// Whether two paths are written as the same place: the lossy texts compared
// after dropping trailing "/" (the root stays "/"). Nothing on disk is asked,
// so links, "." and ".." are not resolved. Case matters, as in the file system.
bool same_path_text(const std::filesystem::path& a, const std::filesystem::path& b);

// The part after the last "/" or "\", without a final ".exe", ".cmd" or ".bat"
// (any case); the rest keeps its case: "C:\Git\cmd\Git.EXE" gives "Git".
std::string program_base_name(std::string_view program);

}  // namespace morvik::plataforma
