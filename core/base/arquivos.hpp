#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik {

// Writes `content` to `file` only when it differs from what the file holds,
// through ".<name>.<pid>.tmp" beside it that then replaces the file, so a
// reader never sees a half-written file and an unchanged file keeps its mtime.
// `mode` is set on the temporary file before the rename.
Resultado<void> gravar_se_mudou(const std::filesystem::path& file, std::string_view content, mode_t mode = 0644);

}  // namespace morvik
