#pragma once
#include <cstdint>
#include <functional>

#include "core/base/erro.hpp"
#include "core/base/evento.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/estado/views.hpp"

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

// git has read an open project's folder: the workspace with the notices and
// marks that reading left.
inline constexpr Evento<estado::WorkspaceView> kProjetoLido{"projeto-lido"};

// The project tabs and preferences: `workspace`, `open_project`,
// `close_project`, `activate_project`, `projeto_reler` (reads an open
// project's folder again: its notice and repository mark), `tabs_reorder`,
// `project_rename`, `settings_get` and `settings_set`. The first `workspace`,
// `open_project` and `activate_project` answer without waiting for git: the
// folders they leave to read (`lendoGit`) are read in the background, and
// each reading's end is told by `kProjetoLido`.
void registrar_comandos_de_projetos(Comandos& comandos, CloseProjectMissions missions = {});

}  // namespace morvik::comandos
