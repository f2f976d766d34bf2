#pragma once
#include "core/base/evento.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::app {

// Sent to every window with null: the page attaches the last screenshot.
inline constexpr Evento<SemCarga> kEventoUltimoPrint{"atalho-ultimo-print"};

// Where a captured shortcut goes: every press and release of the dictation
// shortcut to the dictation toggle; a press of the screenshot shortcut
// brings the main window forward and asks the page for the last screenshot.
// Anything else, or the screenshot shortcut's release, does nothing.
void shortcut_handler(janela::App& app, const janela::Atalho& atalho, bool pressed);

}  // namespace morvik::app
