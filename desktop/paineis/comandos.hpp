#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::paineis {

// The twelve commands of panes, layouts and terminals.
void registrar_comandos_de_paineis(comandos::Comandos& comandos);

}  // namespace morvik::paineis
