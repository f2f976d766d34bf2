#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik {

// The whole content of a file, read with plain system calls so a file that
// vanishes mid-read (a /proc entry of a process that ended) is just "nothing".
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// Writes `content` to `file` only when it differs from what the file holds,
// through ".<name>.<pid>.<n>.tmp" beside it (`n` new for every write, so two
// threads writing one file never share a temporary) that then replaces the
// file, so a reader never sees a half-written file and an unchanged file keeps
// its mtime.
// `mode` is set on the temporary file before the rename.
Resultado<void> gravar_se_mudou(const std::filesystem::path& file, std::string_view content, mode_t mode = 0644);

}  // namespace morvik
