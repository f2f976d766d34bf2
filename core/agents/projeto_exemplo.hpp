#pragma once
#include <expected>
#include <filesystem>
#include <system_error>

namespace morvik::agents {

// Makes a fresh example project inside `base` (created when missing): the
// folder "exemplo", or "exemplo-2", "exemplo-3"... when the name is taken by
// anything, with a README in the UI language and, when git is there, a new
// repository whose first commit holds it (when the user has no git identity,
// the repository's own configuration names "Morvik <morvik@localhost>", who
// signs that commit and the later ones). An existing folder is never reused or
// written into.
std::expected<std::filesystem::path, std::error_code> create_example_project(const std::filesystem::path& base);

}  // namespace morvik::agents
