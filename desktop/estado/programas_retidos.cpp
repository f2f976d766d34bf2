#include "desktop/estado/programas_retidos.hpp"

#include "core/git/programas_configurados.hpp"
#include "core/workspace/comandos_do_projeto.hpp"

namespace morvik::estado {

Resultado<std::vector<std::string>> programas_retidos(AppState& st, const std::filesystem::path& project) {
  auto programs = git::programas_configurados(project);
  if (!programs) return std::unexpected(programs.error());
  const workspace::ComandosDoProjeto shown{.repositorio = *programs};
  const auto allowed = workspace::comandos_confirmados(*st.store.lock(), project);
  if (!workspace::a_confirmar(shown, allowed.value_or(workspace::DigestosDosComandos{})).repositorio) {
    return std::vector<std::string>{};
  }
  return std::move(*programs);
}

}  // namespace morvik::estado
