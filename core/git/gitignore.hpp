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

// The lines that keep the program's folders under ".morvik" out of a
// project's history: worktrees, missions, attachments, browser profiles and
// resources.
const std::vector<std::string>& project_ignore_lines();

// In a git repository, makes the project's ".gitignore" hold those lines.
// Never fails: outside a repository nothing is done, and a failed write is
// only logged.
void ensure_project_gitignore(const std::filesystem::path& project);

}  // namespace morvik::git
