#pragma once
#include <filesystem>

#include "core/base/erro.hpp"

// Whether a folder holds the user's uncommitted work, as opposed to the
// program's own files.
namespace morvik::missoes {

// True when the folder's repository has uncommitted changes other than the
// program's folder and its own ".gitignore" lines.
Resultado<bool> has_user_changes(const std::filesystem::path& folder);

}  // namespace morvik::missoes
