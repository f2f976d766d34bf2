/*
 * Takes down what a mission pane leaves behind, in memory and on disk: terminal first, then its
 * files, then its role. The fixed panes go the same way after their project is looked up from the
 * pane id.
 */
#include "desktop/missoes/dados/paineis_da_missao.hpp"

#include "desktop/estado/arquivos_do_painel.hpp"
#include "desktop/paineis/historico.hpp"
#include "desktop/paineis/mcp_missao.hpp"

namespace morvik::missoes {

void close_mission_pane(estado::AppState& st, const paineis::AgentStateCallback& on_state, const std::string& pane,
                        const std::optional<std::filesystem::path>& project) {
  paineis::release_pane_terminal(st, on_state, pane, false);
  estado::remove_pane_browser_files(st, pane, project);
  // File names are built from the pane id, so an id that cannot name files skips this step.
  if (estado::pane_id_names_files(pane)) {
    const auto mcp = paineis::caminhos_mcp_do_painel(st.sessions_dir, pane);
    // With an error code `remove` does not throw, and a file that was never written is no obstacle
    // to the rest.
    std::error_code ignored;
    std::filesystem::remove(mcp.claude, ignored);
    std::filesystem::remove(mcp.opencode, ignored);
  }
  st.pane_roles.lock()->erase(pane);
}

void close_fixed_pane(estado::AppState& st, const paineis::AgentStateCallback& on_state, const std::string& pane) {
  // The project is looked up as an argument, thus before any part of the pane is taken down.
  close_mission_pane(st, on_state, pane, estado::project_path_of_pane(st, pane));
}

}  // namespace morvik::missoes
