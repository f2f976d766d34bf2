#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::assistentes {

// `assistente_executar`: runs an assistant's installer, sign-in or its first
// start in the meter folder in a terminal of its own, the pane
// "assistente-<id>-<acao>", reused while it runs. `assistente_encerrar` ends
// such a terminal and no other.
void registrar_comandos_de_terminal_de_assistente(comandos::Comandos& comandos);

}  // namespace morvik::assistentes
