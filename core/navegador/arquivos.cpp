#include "core/navegador/arquivos.hpp"

#include <system_error>

#include "core/agents/launch.hpp"

namespace morvik::navegador {

std::filesystem::path claude_browser_config_path(const std::filesystem::path& sessions_dir, std::string_view pane) {
  return agents::pane_file_path(sessions_dir, pane, ".navegador.json");
}

std::filesystem::path opencode_browser_config_path(const std::filesystem::path& sessions_dir, std::string_view pane) {
  return agents::pane_file_path(sessions_dir, pane, ".opencode-navegador.json");
}

std::filesystem::path browser_profile_dir(const std::filesystem::path& project_dir, std::string_view pane,
                                          workspace::Servidor servidor) {
  const std::string_view suffix = servidor == workspace::Servidor::devtools ? "-devtools" : "-playwright";
  return agents::pane_file_path(project_dir / ".morvik" / "browser", pane, suffix);
}

void remove_browser_side_files(const std::filesystem::path& sessions_dir, std::string_view pane) {
  std::error_code ignored;
  std::filesystem::remove(claude_browser_config_path(sessions_dir, pane), ignored);
  std::filesystem::remove(opencode_browser_config_path(sessions_dir, pane), ignored);
}

void remove_agent_browser_files(const std::filesystem::path& project_dir, const std::filesystem::path& sessions_dir,
                                std::string_view pane) {
  remove_browser_side_files(sessions_dir, pane);
  for (const auto servidor : {workspace::Servidor::devtools, workspace::Servidor::playwright}) {
    std::error_code ignored;
    std::filesystem::remove_all(browser_profile_dir(project_dir, pane, servidor), ignored);
  }
}

}  // namespace morvik::navegador
