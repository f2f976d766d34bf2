#pragma once
#include <functional>
#include <vector>

#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::comandos {

inline constexpr const char* kSharingWindowLabel = "compartilhar";

// Ends the sharing: nothing is shared any more, every window hears
// "compartilhamento-mudou" {"projeto": null} and then
// "compartilhamento-encerrado" with the notices held; returns those notices.
// The sharing window itself stays; callers close it when they should.
std::vector<estado::EstadoCompartilhamento> end_sharing(janela::App& app, estado::AppState& st);

// `compartilhar_abrir`, `compartilhar_fechar` and `compartilhar_paineis`.
void registrar_comandos_de_compartilhamento(Comandos& comandos);

// The application's invoke handler in front of `dispatch`: the sharing window
// may make only the calls its allow-list admits, and only the sharing window
// may call `compartilhar_paineis`. A refused call is answered here and never
// decoded.
bool sharing_window_filter(janela::App& app, const janela::Invocation& call, janela::Responder responder,
                           const std::function<bool(const janela::Invocation&, janela::Responder)>& dispatch);

}  // namespace morvik::comandos
