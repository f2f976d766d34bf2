#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/processo.hpp"
#include "core/git/programas_configurados.hpp"

// Until the user allowed them, the programs a project's repository names
// (`programas_configurados`) are held back on every git call Morvik makes in
// the project's folders, whatever module makes it: git_command asks here.
namespace morvik::git {

// Whether the user allowed these programs, as `linhas_dos_programas` shows
// them. It is called with no lock of the caller's held, so it must take none
// that a git caller may hold: decide from what it was given.
using ProgramasPermitidos = std::function<bool(const std::vector<std::string>& linhas)>;

// What the user allowed for the project folder. It belongs to the project's
// repository: it covers every folder of that repository (the same common git
// folder), the folder above a subfolder project and the repository's other
// worktrees alike, as far as what they list is what the project lists.
// Replaces an earlier answer for the same project. Thread: any.
void permitir_programas(const std::filesystem::path& project, ProgramasPermitidos permitidos);

// The environment a git call in `folder` adds: none when the repository
// names no program or its answer allows them as they are now; else
// `sem_programas_configurados` of them. A refusal (kind `recusado`) naming
// the setting when one of them cannot be held on a call of these `args`,
// and when the listing fails: the call must not run. The listing is read
// again only when a file it read changed. Thread: any.
Resultado<EnvOverrides> retencao_de_programas(const std::filesystem::path& folder,
                                              const std::vector<std::string>& args);

// What a git call in `folder` runs under: the environment above and, until
// the user allowed the repository's programs, the listing the kernel's
// barrier is made from (`barreira.hpp`). Thread: any.
struct RetencaoDoGit {
  EnvOverrides env;
  std::shared_ptr<const ProgramasDoRepositorio> sem_permissao;
};
Resultado<RetencaoDoGit> retencao_do_git(const std::filesystem::path& folder, const std::vector<std::string>& args);

}  // namespace morvik::git
