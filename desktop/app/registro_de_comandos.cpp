/*
 * Fills the command frame by calling each area's registration in turn, while the command bodies
 * stay with their areas. It also joins projects to missions: the project commands receive two
 * callbacks into the missions code, so the link between the two areas is made here.
 */
#include "desktop/app/registro_de_comandos.hpp"

#include "desktop/anexos/comandos_anexos.hpp"
#include "desktop/app/pedido_de_fechar.hpp"
#include "desktop/assistentes/terminal_de_assistente.hpp"
#include "desktop/bandeja/medidor.hpp"
#include "desktop/comandos/assistentes.hpp"
#include "desktop/comandos/atualizacao.hpp"
#include "desktop/comandos/compartilhar.hpp"
#include "desktop/comandos/constantes.hpp"
#include "desktop/comandos/git_resumo.hpp"
#include "desktop/comandos/introducao.hpp"
#include "desktop/comandos/itens_de_inicio.hpp"
#include "desktop/comandos/navegador.hpp"
#include "desktop/comandos/projetos.hpp"
#include "desktop/comandos/projetos_recentes.hpp"
#include "desktop/comandos/uso.hpp"
#include "desktop/comandos/utilidades.hpp"
#include "desktop/diagnostico/comandos.hpp"
#include "desktop/ditado/comandos_ditado.hpp"
#include "desktop/limites/comandos_limites.hpp"
#include "desktop/missoes/missoes.hpp"
#include "desktop/paineis/comandos.hpp"

namespace morvik::app {

void registrar_comandos(comandos::Comandos& comandos) {
  comandos::registrar_comandos_constantes(comandos);
  // Both callbacks capture nothing and build the mission handle from app at each call, so
  // registering them keeps no reference to an application or its state.
  comandos::registrar_comandos_de_projetos(
      comandos, {
                    .prepare =
                        [](janela::App& app, estado::AppState& st, std::int64_t project, bool force) {
                          // The result of the abort goes back to the project command, and force is
                          // handed on unchanged, so what it means is decided by the missions code.
                          return missoes::abort_project_merges(st, missoes::app_mission_handle(app), project, force);
                        },
                    .close =
                        [](janela::App& app, estado::AppState& st, std::int64_t project) {
                          // Returns nothing, unlike prepare, so the project command gets no result
                          // from this step to act on.
                          missoes::close_project_missions(st, missoes::app_mission_handle(app), project);
                        },
                });
  comandos::registrar_projetos_recentes(comandos);
  comandos::registrar_comandos_de_compartilhamento(comandos);
  comandos::registrar_utilidades_de_projeto(comandos);
  comandos::registrar_comandos_de_assistentes(comandos);
  comandos::registrar_comandos_de_introducao(comandos);
  comandos::registrar_itens_de_inicio(comandos);
  comandos::registrar_comandos_de_atualizacao(comandos);
  bandeja::registrar_comandos_do_medidor(comandos);
  // Called without a prefix because it is declared in this namespace, beside the close request it
  // acknowledges.
  registrar_comandos_de_fechar(comandos);
  assistentes::registrar_comandos_de_terminal_de_assistente(comandos);
  comandos::registrar_comandos_de_git(comandos);
  comandos::registrar_comandos_de_navegador(comandos);
  comandos::registrar_comandos_de_uso(comandos);
  limites::registrar_comandos_de_limites(comandos);
  ditado::registrar_comandos_de_ditado(comandos);
  paineis::registrar_comandos_de_paineis(comandos);
  diagnostico::registrar_comandos_de_diagnostico(comandos);
  missoes::registrar_comandos_de_missoes(comandos);
  anexos::registrar_comandos_de_anexos(comandos);
}

}  // namespace morvik::app
