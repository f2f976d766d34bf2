#pragma once
#include <cstdint>
#include <functional>

#include "core/base/erro.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::comandos {

// The missions' own code for a closing project, handed in by whoever
// registers the commands.
struct CloseProjectMissions {
  // Before anything closes: an error answers `close_project` and the project
  // stays open. `force` is the call's go-ahead.
  std::function<Resultado<void>(janela::App&, estado::AppState&, std::int64_t project, bool force)> prepare;
  // Once the project's tab closed.
  std::function<void(janela::App&, estado::AppState&, std::int64_t project)> close;
};

// The project tabs and preferences: `workspace`, `open_project`,
// `close_project`, `activate_project`, `projeto_reler` (reads an open
// project's folder again: its notice and repository mark), `tabs_reorder`,
// `project_rename`, `settings_get` and `settings_set`.
void registrar_comandos_de_projetos(Comandos& comandos, CloseProjectMissions missions = {});

}  // namespace morvik::comandos
