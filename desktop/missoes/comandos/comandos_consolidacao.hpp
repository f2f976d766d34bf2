#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::missoes {

// The commands that consolidate, land and clean up a mission, its conflicts
// and the diffs of its tasks and its integration branch.
void registrar_comandos_de_consolidacao(comandos::Comandos& comandos);

}  // namespace morvik::missoes
