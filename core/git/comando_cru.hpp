#pragma once
#include <filesystem>

#include "core/git/runner.hpp"

namespace morvik::git {

// git_command without holding the repository's programs back. Only the
// reads that find those programs use it: they start none (config listing,
// rev-parse, ls-files), and going through the hold would ask for the very
// list they make. Every other call goes through git_command.
GitCommand git_command_sem_retencao(const std::filesystem::path& folder, Args args);

}  // namespace morvik::git
