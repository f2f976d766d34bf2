#pragma once
// Missions as the application and the benchmarks reach them: the mission
// commands, the open missions loaded and saved, the handle and callbacks
// through which any thread reaches the engine, the workers task starts run
// on, the watches the agent watch runs, what a restart brings back, and what
// the end of a mission pane's terminal means. Everything else in the folders
// below is the library's own.
#include "desktop/comandos/comandos.hpp"
#include "desktop/missoes/comandos/comandos_consolidacao.hpp"
#include "desktop/missoes/comandos/comandos_missao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/motor/motor.hpp"
#include "desktop/missoes/motor/retomada.hpp"
#include "desktop/missoes/motor/supervisor.hpp"
#include "desktop/missoes/motor/trabalhadores.hpp"
#include "desktop/missoes/plano/painel_maestro.hpp"
#include "desktop/missoes/plano/planejamento.hpp"
#include "desktop/missoes/tarefa/saida_tarefa.hpp"

namespace morvik::missoes {

// Every command the page sends about missions: planning, the plan and its
// start, the tasks, consolidation and landing, the maestro's preferences and
// the project's own commands.
void registrar_comandos_de_missoes(comandos::Comandos& comandos);

}  // namespace morvik::missoes
