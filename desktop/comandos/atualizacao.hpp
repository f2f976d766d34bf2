#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {

// `atualizacao_estado` and `atualizacao_instalar`, over the application's
// update service.
void registrar_comandos_de_atualizacao(Comandos& comandos);

}  // namespace morvik::comandos
