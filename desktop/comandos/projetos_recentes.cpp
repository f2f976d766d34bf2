#include "desktop/comandos/projetos_recentes.hpp"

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

Resultado<std::vector<store::ProjectRef>> projetos_recentes(estado::AppState& st) {
  return st.store.lock()->recent_projects(kRecentProjects);
}

}  // namespace

void registrar_projetos_recentes(Comandos& c) {
  c.add("projetos_recentes", projetos_recentes, estado<estado::AppState>());
}

}  // namespace morvik::comandos
