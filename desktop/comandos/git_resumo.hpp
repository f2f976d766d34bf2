#pragma once
#include <filesystem>
#include <optional>

#include "core/git/resumo.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::comandos {

// The status bar's summary of the repository holding `folder`; none outside
// a repository or when its status cannot be read. Where git is refused (the
// repository's layout, or programs the user has not allowed) it is the
// refusal's text instead; one the project's commands question lifts holds
// that question. At most one summary runs per folder: while the folder is
// claimed by other git work, the last answer kept for it (or none) comes back
// at once and no git runs. Never fails.
git::GitNaBarra git_resumo(estado::AppState& st, const std::filesystem::path& folder);

// `git_resumo`, on the task pool.
void registrar_comandos_de_git(Comandos& comandos);

}  // namespace morvik::comandos
