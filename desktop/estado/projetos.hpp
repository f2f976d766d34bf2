#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/erro.hpp"
#include "core/store/store.hpp"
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

// The workspace of the last run: its stored tabs reopened in order (a tab that
// cannot be opened is skipped with a warning) and its active tab when that
// one reopened, else the first. Never fails.
Workspace restore_projects(store::Store& store);

}  // namespace morvik::estado
