#pragma once
// Alt+Shift+P, taken across the desktop: its presses reach the application's
// shortcut handler, which brings the main window forward and asks the UI to
// attach the screenshot just taken.
#include "desktop/estado/app_state.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::anexos {

// Takes the shortcut once, at set-up on the UI thread. Never fails: why it
// could not be taken goes to the log and, for the next start to replace, to
// the app-state key "atalho_print_erro" (empty once it was taken).
void register_screenshot_shortcut(janela::App& app, estado::AppState& st);

}  // namespace morvik::anexos
