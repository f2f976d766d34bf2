#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/git/processo.hpp"

// Until the user allowed them, the programs a project's repository names
// (`programas_configurados`) are held back on every git call Morvik makes in
// the project's folders, whatever module makes it: git_command asks here.
namespace morvik::git {

// Whether the user allowed these programs, as `linhas_dos_programas` shows
// them. It is called with no lock of the caller's held, so it must take none
// that a git caller may hold: decide from what it was given.
using ProgramasPermitidos = std::function<bool(const std::vector<std::string>& linhas)>;

// What the user allowed for the project folder, which covers the folders
// beneath it (its worktrees under .morvik). Replaces an earlier answer.
// Thread: any.
void permitir_programas(const std::filesystem::path& project, ProgramasPermitidos permitidos);

// The environment a git call in `folder` adds: none when the repository
// names no program or its project's answer allows them as they are now;
// else `sem_programas_configurados` of them. A folder whose programs cannot
// be listed is held as one that names every kind. Thread: any.
EnvOverrides retencao_de_programas(const std::filesystem::path& folder);

}  // namespace morvik::git
