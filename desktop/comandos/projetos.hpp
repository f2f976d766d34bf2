#pragma once
#include <cstdint>
#include <functional>

#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::comandos {

// Closes the missions of a project whose tab just closed; the missions'
// own code, handed in by whoever registers the commands.
using CloseProjectMissions = std::function<void(janela::App&, estado::AppState&, std::int64_t project)>;

// The project tabs and preferences: `workspace`, `open_project`,
// `close_project`, `activate_project`, `tabs_reorder`, `project_rename`,
// `settings_get` and `settings_set`.
void registrar_comandos_de_projetos(Comandos& comandos, CloseProjectMissions close_missions = {});

}  // namespace morvik::comandos
