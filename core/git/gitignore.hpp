#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::git {

// Adds to "<folder>/.gitignore" those of `lines` it does not hold yet, in the
// given order; true when something was added. Lines match exactly (a "\r"
// before the line break aside). The file's existing bytes are kept as they
// are, whatever their encoding: new lines are only appended.
Resultado<bool> update_gitignore(const std::filesystem::path& folder, const std::vector<std::string>& lines);

}  // namespace morvik::git
