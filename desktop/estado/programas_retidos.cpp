#include "desktop/estado/programas_retidos.hpp"

#include "core/git/programas_configurados.hpp"
#include "core/git/retencao.hpp"

namespace morvik::estado {

void lembrar_resposta_dos_programas(const std::filesystem::path& project,
                                    const workspace::DigestosDosComandos& permitidos) {
  git::permitir_programas(project, [allowed = workspace::DigestosDosComandos{.repositorio = permitidos.repositorio}](
                                       const std::vector<std::string>& linhas) {
    return !workspace::a_confirmar({.repositorio = linhas}, allowed).repositorio;
  });
}

Resultado<std::vector<std::string>> programas_retidos(AppState& st, const std::filesystem::path& project) {
  auto programs = git::programas_configurados(project);
  if (!programs) return std::unexpected(programs.error());
  auto shown = git::linhas_dos_programas(*programs);
  const auto allowed =
      workspace::comandos_confirmados(*st.store.lock(), project).value_or(workspace::DigestosDosComandos{});
  lembrar_resposta_dos_programas(project, allowed);
  if (!workspace::a_confirmar({.repositorio = shown}, allowed).repositorio) return std::vector<std::string>{};
  return shown;
}

}  // namespace morvik::estado
