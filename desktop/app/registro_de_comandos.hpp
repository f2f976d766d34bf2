#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::app {

// Registers the body of every command built so far. Each area adds its own
// `registrar_comandos_<area>(comandos)` line here.
void registrar_comandos(comandos::Comandos& comandos);

}  // namespace morvik::app
