#pragma once
#include "desktop/comandos/comandos.hpp"

namespace morvik::comandos {

// What the UI does around an open project: `paths_resolve`, `open_in_finder`,
// `open_in_vscode`, `open_in_vscode_path`, `tempo_registrar` and `tempo_ler`.
void registrar_utilidades_de_projeto(Comandos& comandos);

}  // namespace morvik::comandos
