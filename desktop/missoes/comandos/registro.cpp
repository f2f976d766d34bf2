/*
 * Single entry point that passes one command registry to six registration functions in a row, so
 * that a caller gets the planning, mission, task, consolidation, maestro configuration and
 * confirmation commands of the missions from one call.
 */
#include "desktop/missoes/missoes.hpp"

#include "desktop/missoes/comandos/comandos_config_maestro.hpp"
#include "desktop/missoes/comandos/comandos_confirmacao.hpp"
#include "desktop/missoes/comandos/comandos_consolidacao.hpp"
#include "desktop/missoes/comandos/comandos_missao.hpp"
#include "desktop/missoes/comandos/comandos_planejamento.hpp"
#include "desktop/missoes/comandos/comandos_tarefa.hpp"

namespace morvik::missoes {

void registrar_comandos_de_missoes(comandos::Comandos& comandos) {
  registrar_comandos_de_planejamento(comandos);
  registrar_comandos_de_missao(comandos);
  registrar_comandos_de_tarefas(comandos);
  registrar_comandos_de_consolidacao(comandos);
  registrar_comandos_de_config_maestro(comandos);
  registrar_comandos_de_confirmacao(comandos);
}

}  // namespace morvik::missoes
