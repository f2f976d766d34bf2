/*
 * Resolves a pane id to its open project's folder, tells whether an id can serve as a file name,
 * and deletes the browser files kept for a pane.
 */
#include "desktop/estado/arquivos_do_painel.hpp"

#include "core/base/log.hpp"
#include "core/navegador/arquivos.hpp"

namespace morvik::estado {

std::optional<std::filesystem::path> project_path_of_pane(AppState& st, const std::string& pane) {
  const auto id = project_id_of_pane(st, pane);
  if (!id) return std::nullopt;
  auto ws = st.workspace.lock();
  // Having an id is not enough: the project's tab may be closed, which also yields none.
  if (const auto* project = find_open_project(*ws, *id)) return project->path;
  return std::nullopt;
}

bool pane_id_names_files(std::string_view pane) {
  return !pane.empty() && pane.find('/') == std::string_view::npos && pane.find('\0') == std::string_view::npos;
}

void remove_pane_browser_files(AppState& st, const std::string& pane,
                               const std::optional<std::filesystem::path>& project) {
  if (project) {
    // A failed removal is logged and goes no further, so the caller cannot tell.
    if (auto removed = navegador::remove_agent_browser_files(*project, st.sessions_dir, pane); !removed) {
      log::warn("app_lib::navegador", "perfil do navegador do painel {} não removido: {}", pane, removed.error().texto);
    }
  } else {
    navegador::remove_browser_side_files(st.sessions_dir, pane);
  }
}

}  // namespace morvik::estado
