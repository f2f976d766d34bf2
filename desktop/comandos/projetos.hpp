#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {

// The project tabs and preferences: `workspace`, `open_project`,
// `close_project`, `activate_project`, `tabs_reorder`, `project_rename`,
// `settings_get` and `settings_set`.
void registrar_comandos_de_projetos(Comandos& comandos);

}  // namespace morvik::comandos
