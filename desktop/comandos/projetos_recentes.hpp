#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {

// `projetos_recentes`: the eight most recently opened projects whose folder
// still exists, newest first, each as {id, name, path} with its nickname as
// the name when one is set. `projetos_sumidos`: the tabs of the last run that
// did not reopen because their folder was gone, in the same form, given
// until `projetos_sumidos_lidos` says the user read them.
void registrar_projetos_recentes(Comandos& comandos);

}  // namespace morvik::comandos
