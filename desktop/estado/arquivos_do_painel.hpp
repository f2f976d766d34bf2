#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/estado/app_state.hpp"

namespace morvik::estado {

// The folder of the open project the pane belongs to: the one whose layout
// holds it, or the one of the open mission it works for.
std::optional<std::filesystem::path> project_path_of_pane(AppState& st, const std::string& pane);

// Whether a pane id may name files of its own: pane ids come from the page,
// and one holding a separator would reach outside the folder it names files in.
bool pane_id_names_files(std::string_view pane);

// Deletes the pane's browser-tool side files in the sessions folder and, with
// the project folder, its two browser profile folders there, under the names
// the wiring gave them, never through a link. Failures are met one by one
// and go to the log.
void remove_pane_browser_files(AppState& st, const std::string& pane,
                               const std::optional<std::filesystem::path>& project);

}  // namespace morvik::estado
