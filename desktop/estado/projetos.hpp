#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "core/base/erro.hpp"
#include "core/store/store.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/leitura_do_projeto.hpp"
#include "desktop/estado/workspace.hpp"

namespace morvik::estado {

// Opens the folder as a project tab, or activates its tab when it is open
// already under any spelling of its path; returns the project's id. A folder
// that is missing or no folder, a store error or an unreadable saved layout
// fail with their text and leave the workspace as it was. An unreadable
// projeto.json still opens the project, with its error under `warnings`, and
// so does one whose ".morvik" holds what the repository placed there, with
// the refusal its missions get.
Resultado<std::int64_t> open_project_into_state(Workspace& ws, store::Store& store, const std::string& folder);

// What opening a folder learns of it before any lock is taken: the folder's
// check and the project's file, with no git (the folder is left for git to
// read, `por_ler`).
struct PastaParaAbrir {
  std::expected<std::string, workspace::ProjectFolderError> pasta;
  LeituraDoProjeto leitura;
};
PastaParaAbrir ler_para_abrir(const std::string& folder);

// open_project_into_state with the folder read beforehand.
Resultado<std::int64_t> open_project_into_state(Workspace& ws, store::Store& store, const PastaParaAbrir& lida);

// The workspace of the last run: its stored tabs reopened in order (a tab that
// cannot be opened is skipped with a warning) and its active tab when that
// one reopened, else the first. Never fails. Runs no git: each tab is left
// for git to read (LeiturasDoGit::ler_pendentes).
Workspace restore_projects(store::Store& store);

}  // namespace morvik::estado
