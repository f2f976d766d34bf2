#pragma once
#include <string_view>

#include "core/base/erro.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/dados/registros.hpp"
#include "desktop/missoes/motor/motor.hpp"

namespace morvik::missoes {

// Registers a command whose body answers a mission's view; the body takes
// the state, the application's mission handle and then its own arguments.
template <class... Args, class... Params>
void add_view_command(comandos::Comandos& c, std::string_view name,
                      Resultado<MissionView> (*body)(estado::AppState&, const MissionHandle&, Args...),
                      Params... params) {
  c.add(
      name,
      [body](janela::App& app, estado::AppState& st, Args... args) -> Resultado<comandos::JsonDe<MissionView>> {
        auto view = body(st, app_mission_handle(app), args...);
        if (!view) return std::unexpected(view.error());
        return comandos::JsonDe<MissionView>{mission_view_to_json(*view)};
      },
      comandos::app_handle, comandos::estado<estado::AppState>(), params...);
}

}  // namespace morvik::missoes
