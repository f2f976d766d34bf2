#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {

// `plataforma` ("linux"), `modo_teste` (false) and `recursos`: for each
// feature of the command table, whether all of its commands have a body in
// `comandos`, read at each call. The answer holds the five switches
// `maestro`, `medidor`, `uso`, `anexos` and `ditado` in that order, then
// `navegador`, `atualizacao` and `diagnostico`.
void registrar_comandos_constantes(Comandos& comandos);

}  // namespace morvik::comandos
