#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {

// `projetos_recentes`: the eight most recently opened projects, newest first,
// each as {id, name, path} with its nickname as the name when one is set.
void registrar_projetos_recentes(Comandos& comandos);

}  // namespace morvik::comandos
