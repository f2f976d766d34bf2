#pragma once
#include "desktop/janela/app.hpp"

namespace morvik::app {

// The commands the desktop answers on its own, before the application state
// exists: the platform, the feature switches and the test-mode flag. With
// automation on, also `e2e_emitir`, which emits events from a background
// thread so an end-to-end run can watch them arrive.
janela::CommandHandler startup_commands(janela::App& app, bool automation);

}  // namespace morvik::app
