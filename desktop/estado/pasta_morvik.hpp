#pragma once
// Morvik keeps its working folders under a project's ".morvik" (worktrees,
// mission folders, turn queues, browser profiles, attachments) and would act
// on whatever it found there, so a repository may place nothing there but
// the project's configuration.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::estado {

// What lies under ".morvik" that Morvik did not make, by path relative to the
// project: everything git tracks there but "projeto.json" and ".gitignore"
// (and those too when tracked as links), and ".morvik" or one of its working
// folders, or an entry of one, that is a link on disk; all git tracks under
// the folder's former name ".zandoreth", or that name as a link. The git
// error when git cannot list.
Resultado<std::vector<std::string>> foreign_morvik_entries(const std::filesystem::path& project);

// The refusal a mission gets in such a project, naming what was found, or in
// a repository whose layout sends git to another folder
// (git::check_repository_layout); none when neither.
std::optional<std::string> morvik_folder_refusal(const std::filesystem::path& project);

// The refusal as an error, for the steps that start a mission's work.
Resultado<void> check_morvik_folder(const std::filesystem::path& project);

}  // namespace morvik::estado
