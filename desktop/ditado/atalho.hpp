#pragma once
// The dictation shortcut, Ctrl+Shift+Space: captured from the main window's
// keys only while that window has the focus, and turned into "iniciar" or
// "parar" for the page on "ditado://atalho". A tap (under 300 ms) keeps the
// recording on until the next press; a hold records while the keys are down.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/evento.hpp"
#include "desktop/ditado/ditado_state.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::ditado {

inline constexpr Evento<std::string> kEventoAtalho{"ditado://atalho"};
inline constexpr std::chrono::milliseconds kSegurarAtalho{300};

// The release of the keys at `agora`: "parar" after a hold, nothing after a tap.
std::optional<std::string_view> soltura_atalho(EstadoAtalho& atalho, std::chrono::steady_clock::time_point agora);

// The main window gained or lost the focus; losing it counts as a release.
void atalho_ditado(janela::App& app, bool focado);

// A press (true) or release (false) of the shortcut.
void alternar_ditado_janela(janela::App& app, bool pressionado);

}  // namespace morvik::ditado
