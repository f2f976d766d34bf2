#pragma once
#include <cstdint>
#include <string>

#include "core/base/erro.hpp"
#include "core/workspace/navegador_config.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"

// The browser tools' commands: a project's settings, whether a pane's
// project has them on, and the project's site in Chrome.
namespace morvik::comandos {

// The settings from the project file of the open project `id`.
Resultado<workspace::ConfigNavegador> navegador_ler(estado::AppState& st, std::int64_t id);

// Writes the settings into the project file; with the tools on and the login
// kept, the project's ".gitignore" keeps the profiles out of git.
Resultado<void> navegador_salvar(estado::AppState& st, std::int64_t id, const workspace::ConfigNavegador& config);

// Whether the tools are on for the pane's project; false for a pane of no
// open project or an unreadable project file.
bool navegador_do_painel(estado::AppState& st, const std::string& pane);

// Opens the project's site in Chrome and answers whether the profile was the
// one the pane's first browser server uses (the login kept) rather than a
// fresh one in the temporary folder. Does not wait for Chrome.
Resultado<bool> abrir_no_chrome(estado::AppState& st, const std::string& pane);

// The four above and `chrome_disponivel`.
void registrar_comandos_de_navegador(Comandos& comandos);

}  // namespace morvik::comandos
