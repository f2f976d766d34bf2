#include "desktop/comandos/projetos_recentes.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "desktop/estado/app_state.hpp"

template <>
struct morvik::json::Record<morvik::store::ProjectRef> {
  using T = morvik::store::ProjectRef;
  static constexpr std::string_view name = "ProjetoRecente";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("name", &T::name),
      json::required("path", &T::path),
  };
};

namespace morvik::comandos {
namespace {

constexpr std::int64_t kRecentProjects = 8;
// Enough rows that vanished folders do not leave the list short.
constexpr std::int64_t kRowsRead = 64;

// A project whose folder is gone leaves the list, and comes back with it.
// Thread: the blocking pool; a folder on a mount that does not answer holds
// the check as long as it does not.
Resultado<std::vector<store::ProjectRef>> projetos_recentes(estado::AppState& st) {
  auto rows = st.store.lock()->recent_projects(kRowsRead);
  if (!rows) return rows;
  std::vector<store::ProjectRef> present;
  for (auto& row : *rows) {
    if (static_cast<std::int64_t>(present.size()) == kRecentProjects) break;
    std::error_code ec;
    if (std::filesystem::is_directory(row.path, ec)) present.push_back(std::move(row));
  }
  return present;
}

// The tabs of the last run whose folder was gone at start, until the user
// read them: a page that starts again meanwhile tells them again.
std::vector<store::ProjectRef> projetos_sumidos(estado::AppState& st) { return st.workspace.lock()->sumidos; }

// Read, they are stored no more: the next start does not hold them.
Resultado<void> projetos_sumidos_lidos(estado::AppState& st) {
  auto ws = st.workspace.lock();
  if (ws->sumidos.empty()) return {};
  if (auto saved = st.store.lock()->save_open_tabs(estado::tab_ids(*ws), ws->active); !saved) {
    return std::unexpected(saved.error());
  }
  ws->sumidos.clear();
  return {};
}

}  // namespace

void registrar_projetos_recentes(Comandos& c) {
  c.add("projetos_recentes", projetos_recentes, estado<estado::AppState>());
  c.add("projetos_sumidos", projetos_sumidos, estado<estado::AppState>());
  c.add("projetos_sumidos_lidos", projetos_sumidos_lidos, estado<estado::AppState>());
}

}  // namespace morvik::comandos
