#pragma once
#include "desktop/comandos/comandos.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::app {

// The application's command handler: the sharing window's filter in front of
// the command frame. With automation on, also `e2e_emitir`, which emits
// events from a background thread so an end-to-end run can watch them arrive.
janela::CommandHandler command_handler(janela::App& app, comandos::Comandos& frame, bool automation);

}  // namespace morvik::app
