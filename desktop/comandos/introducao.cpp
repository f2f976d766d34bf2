#include "desktop/comandos/introducao.hpp"

#include "desktop/estado/app_state.hpp"

namespace morvik::comandos {
namespace {

struct EstadoIntroducao {
  bool mostrar = false;
  bool concluida = false;
};

}  // namespace
}  // namespace morvik::comandos

template <>
struct morvik::json::Record<morvik::comandos::EstadoIntroducao> {
  using T = morvik::comandos::EstadoIntroducao;
  static constexpr std::string_view name = "EstadoIntroducao";
  static constexpr auto fields =
      std::tuple{json::required("mostrar", &T::mostrar), json::required("concluida", &T::concluida)};
};

namespace morvik::comandos {
namespace {

// Both reads under one lock, so they see one state of the store. A read that
// fails counts against showing: a user with projects is never held up by it.
EstadoIntroducao introducao_estado(estado::AppState& st) {
  auto store = st.store.lock();
  const auto concluida = store->is_introducao_concluida();
  const auto projetos = store->count_projects();
  const bool marcada = concluida && *concluida;
  const bool sem_projetos = !projetos || *projetos == 0;
  return {.mostrar = !marcada && sem_projetos, .concluida = marcada};
}

Resultado<void> introducao_concluir(estado::AppState& st) { return st.store.lock()->set_introducao_concluida(); }

}  // namespace

void registrar_comandos_de_introducao(Comandos& c) {
  c.add("introducao_estado", introducao_estado, estado<estado::AppState>());
  c.add("introducao_concluir", introducao_concluir, estado<estado::AppState>());
}

}  // namespace morvik::comandos
