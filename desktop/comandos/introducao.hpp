#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {

// `introducao_estado` (whether the first-start introduction shows) and
// `introducao_concluir` (the user finished or skipped it, for good).
void registrar_comandos_de_introducao(Comandos& comandos);

}  // namespace morvik::comandos
