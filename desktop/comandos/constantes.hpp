#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {

// `plataforma` ("linux"), `recursos` (every feature on) and `modo_teste` (false).
void registrar_comandos_constantes(Comandos& comandos);

}  // namespace morvik::comandos
