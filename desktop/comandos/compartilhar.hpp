#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/evento.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::comandos {

inline constexpr const char* kSharingWindowLabel = "compartilhar";

// Which project the sharing window shows now; none once nothing is.
struct CompartilhamentoMudou {
  std::optional<std::int64_t> projeto;
};
inline constexpr Evento<CompartilhamentoMudou> kCompartilhamentoMudou{"compartilhamento-mudou"};
// The waiting notices held back while another project was shared.
inline constexpr Evento<std::vector<estado::EstadoCompartilhamento>> kCompartilhamentoEncerrado{
    "compartilhamento-encerrado"};
// To the sharing window: the project it shows was closed.
inline constexpr Evento<SemCarga> kProjetoCompartilhadoEncerrado{"compartilhar-encerrado-projeto"};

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

template <>
struct morvik::json::Record<morvik::comandos::CompartilhamentoMudou> {
  using T = morvik::comandos::CompartilhamentoMudou;
  static constexpr std::string_view name = "CompartilhamentoMudou";
  static constexpr auto fields = std::tuple{json::required("projeto", &T::projeto)};
};
