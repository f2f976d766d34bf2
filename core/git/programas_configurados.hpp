#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/runner.hpp"

// A folder copied with its .git brings that repository's own configuration
// along, and git starts the programs it names (filters on status and
// checkout, merge drivers, hooks) on calls that only meant to read or to
// check a branch out. These are found before any such call, so they run only
// once the user allowed them; the user's global configuration is theirs and
// is not looked at.
namespace morvik::git {

// The settings of the repository's own scopes (local, worktree, and what
// they include) that name a program, as "<key>=<value>" in git's order, then
// the hooks its hooks folder holds, as "hooks/<name>" in name order. A
// folder outside any repository has none.
Resultado<std::vector<std::string>> programas_configurados(const std::filesystem::path& folder);

// The "-c" switches that keep a read-only call from starting what the list
// names: empty drivers for every filter in it, and hooks looked for where
// there are none. Nothing when the list is empty.
Args sem_programas_configurados(const std::vector<std::string>& programas);

}  // namespace morvik::git
