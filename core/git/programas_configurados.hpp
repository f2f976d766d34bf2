#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/processo.hpp"

// A folder copied with its .git brings that repository's own configuration
// along, and git starts the programs it names (filters on status and
// checkout, merge drivers, hooks, signing commands) on calls that only meant
// to read or to check a branch out. These are found before any such call, so
// they run only once the user allowed them; the user's global configuration
// is theirs and is not looked at.
namespace morvik::git {

// One setting of the repository's own scopes (local, worktree, and what they
// include) that names a program, or one hook git could start.
struct ProgramaConfigurado {
  std::string submodulo{};  // the populated submodule's path; empty for the repository itself
  std::string chave{};      // as git lists it ("filter.a=b.clean"), or "hooks/<name>"
  std::string valor{};      // empty for a hook
  // The SHA-256 of the file it runs when that file lies inside the
  // repository (a hook, a filter's script named by a path), so an answer
  // covers what runs, not only its name; empty otherwise.
  std::string conteudo{};

  bool operator==(const ProgramaConfigurado&) const = default;
};

// The repository's settings in git's order, then its hooks in name order,
// then the same for each populated submodule (the gitlinks of the index) in
// path order. A folder outside any repository has none.
Resultado<std::vector<ProgramaConfigurado>> programas_configurados(const std::filesystem::path& folder);

// As the user is shown them: "<key>=<value>", "hooks/<name>", led by
// "<submodule path>: " for a submodule's, with " (sha256 <hex>)" after one
// whose file's content is known.
std::vector<std::string> linhas_dos_programas(const std::vector<ProgramaConfigurado>& programas);

// The configuration that keeps a git call from starting what the list names,
// in the repository and in its submodules alike: empty drivers for every
// filter, hooks looked for where there are none, no signing. It goes through
// git's environment (GIT_CONFIG_COUNT), so a name holding "=" is reached and
// every git the call starts inherits it. Nothing when the list is empty.
EnvOverrides sem_programas_configurados(const std::vector<ProgramaConfigurado>& programas);

}  // namespace morvik::git
