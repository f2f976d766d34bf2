#pragma once
#include "core/base/idioma.hpp"
#include "desktop/comandos/comandos.hpp"

namespace morvik::missoes {

// The refusal a page answers by asking for the final acceptance.
inline constexpr Bilingue kFaltaAceiteFinal{"defina o aceite final antes de consolidar",
                                            "set the final acceptance before consolidating"};

// The commands that consolidate, land and clean up a mission, its conflicts
// and the diffs of its tasks and its integration branch.
void registrar_comandos_de_consolidacao(comandos::Comandos& comandos);

}  // namespace morvik::missoes
