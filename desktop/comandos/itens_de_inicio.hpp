#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {

// `abrir_itens_de_inicio`: shows the desktop's start-up entries (the autostart
// folder), where the user turns a switched-off entry back on.
void registrar_itens_de_inicio(Comandos& comandos);

}  // namespace morvik::comandos
