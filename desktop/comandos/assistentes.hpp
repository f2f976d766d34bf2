#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {

// The first-start screens' commands that need no application state:
// `assistentes_listar` and `exemplo_criar`.
void registrar_comandos_de_assistentes(Comandos& comandos);

}  // namespace morvik::comandos
