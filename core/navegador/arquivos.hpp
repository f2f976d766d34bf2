#pragma once
#include <filesystem>
#include <string_view>

#include "core/base/erro.hpp"

#include "core/workspace/navegador_config.hpp"

// Where a pane's browser tools keep their files: two side files in the
// sessions folder, one profile folder per server inside the project.
namespace morvik::navegador {

// "<sessions>/<pane>.navegador.json", read by Claude Code.
std::filesystem::path claude_browser_config_path(const std::filesystem::path& sessions_dir, std::string_view pane);

// "<sessions>/<pane>.opencode-navegador.json", named by OPENCODE_CONFIG.
std::filesystem::path opencode_browser_config_path(const std::filesystem::path& sessions_dir, std::string_view pane);

// "<project>/.morvik/browser/<pane>-devtools" or "-playwright"; creates nothing.
std::filesystem::path browser_profile_dir(const std::filesystem::path& project_dir, std::string_view pane,
                                          workspace::Servidor servidor);

// The pane's profile folder for the server once no link lies on the part of
// its way that exists, for handing to a browser server that makes it itself;
// creates nothing. A link is refused with a text naming it.
Resultado<std::filesystem::path> checked_browser_profile_dir(const std::filesystem::path& project_dir,
                                                             std::string_view pane, workspace::Servidor servidor);

// Makes the pane's profile folder for the server (and the folders above it)
// beneath the project without following any link, and gives its path once no
// link lies on its way, for handing to the browser. A repository can commit
// ".morvik/browser" as a link; that is refused with a text naming it.
Resultado<std::filesystem::path> create_browser_profile_dir(const std::filesystem::path& project_dir,
                                                            std::string_view pane, workspace::Servidor servidor);

// Deletes the pane's two side files, then both its profile folders with
// everything inside, never through a link. Each failure is met on its own, so
// the others are still tried: a side file that is not there is no failure;
// the first profile folder that could not be removed (a link on its way,
// named) is the answer.
Resultado<void> remove_agent_browser_files(const std::filesystem::path& project_dir,
                                           const std::filesystem::path& sessions_dir, std::string_view pane);

// Only the two side files; for a caller that does not know the project.
void remove_browser_side_files(const std::filesystem::path& sessions_dir, std::string_view pane);

}  // namespace morvik::navegador
