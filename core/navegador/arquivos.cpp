/*
 * Names, creates and deletes the files that belong to one pane's browser tools. The path functions
 * build names through agents::pane_file_path, and the other functions reuse them, so creation and
 * removal agree on where things lie. Work on profile folders goes through a PastaGuardada opened
 * on the project, while the side files in the sessions folder are removed directly.
 */
#include "core/navegador/arquivos.hpp"

#include <system_error>

#include "core/agents/launch.hpp"
#include "core/base/pasta_guardada.hpp"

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
  // The suffix keeps the two servers' profiles apart, so a pane that uses both has two folders.
  return agents::pane_file_path(project_dir / ".morvik" / "browser", pane, suffix);
}

void remove_browser_side_files(const std::filesystem::path& sessions_dir, std::string_view pane) {
  // Takes the error in place of an exception. It is not looked at, so a failure on the first file
  // does not keep the second from being tried.
  std::error_code ignored;
  std::filesystem::remove(claude_browser_config_path(sessions_dir, pane), ignored);
  std::filesystem::remove(opencode_browser_config_path(sessions_dir, pane), ignored);
}

Resultado<std::filesystem::path> checked_browser_profile_dir(const std::filesystem::path& project_dir,
                                                             std::string_view pane, workspace::Servidor servidor) {
  auto project = PastaGuardada::abrir(project_dir);
  if (!project) return std::unexpected(project.error());
  // The path starts from "." because the opened project folder is the base it is resolved against.
  return project->conferir(browser_profile_dir(".", pane, servidor));
}

Resultado<std::filesystem::path> create_browser_profile_dir(const std::filesystem::path& project_dir,
                                                            std::string_view pane, workspace::Servidor servidor) {
  auto project = PastaGuardada::abrir(project_dir);
  if (!project) return std::unexpected(project.error());
  const auto inside = browser_profile_dir(".", pane, servidor);
  // The folders must exist before the check below, which then covers the whole way down to the
  // profile folder.
  if (auto created = project->criar_pastas(inside); !created) return std::unexpected(created.error());
  return project->conferir(inside);
}

Resultado<void> remove_agent_browser_files(const std::filesystem::path& project_dir,
                                           const std::filesystem::path& sessions_dir, std::string_view pane) {
  remove_browser_side_files(sessions_dir, pane);
  auto project = PastaGuardada::abrir(project_dir);
  if (!project) return {};  // no project, no profile folders
  Resultado<void> first;
  // Both servers are tried whatever the configuration says now, since a profile may remain from an
  // earlier choice.
  for (const auto servidor : {workspace::Servidor::devtools, workspace::Servidor::playwright}) {
    auto removed = project->remover_tudo(browser_profile_dir(".", pane, servidor));
    // Only the first error is kept; once it is set, the loop still goes on to the other folder.
    if (!removed && first) first = std::unexpected(removed.error());
  }
  return first;
}

}  // namespace morvik::navegador
