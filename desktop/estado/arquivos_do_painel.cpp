#include "desktop/estado/arquivos_do_painel.hpp"

#include <system_error>

namespace morvik::estado {

std::optional<std::filesystem::path> project_path_of_pane(AppState& st, const std::string& pane) {
  auto ws = st.workspace.lock();
  if (const auto* project = find_project_of_pane(*ws, pane)) return project->path;
  return std::nullopt;
}

bool pane_id_names_files(std::string_view pane) {
  return !pane.empty() && pane.find('/') == std::string_view::npos && pane.find('\0') == std::string_view::npos;
}

void remove_pane_browser_files(AppState& st, const std::string& pane,
                               const std::optional<std::filesystem::path>& project) {
  if (!pane_id_names_files(pane)) return;
  std::error_code ignored;
  for (const char* suffix : {".navegador.json", ".opencode-navegador.json"}) {
    std::filesystem::remove(st.sessions_dir / (pane + suffix), ignored);
  }
  if (!project) return;
  for (const char* server : {"devtools", "playwright"}) {
    std::filesystem::remove_all(*project / ".morvik" / "browser" / (pane + "-" + server), ignored);
  }
}

}  // namespace morvik::estado
