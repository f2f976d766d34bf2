/*
 * Compares the whole shortcut, modifiers included, against two constants, and passes dictation
 * releases on because the toggle takes the pressed flag itself.
 */
#include "desktop/app/atalhos.hpp"

#include "desktop/app/window_events.hpp"
#include "desktop/ditado/atalho.hpp"

namespace morvik::app {

void shortcut_handler(janela::App& app, const janela::Atalho& atalho, bool pressed) {
  if (atalho == janela::kAtalhoDitado) {
    ditado::alternar_ditado_janela(app, pressed);
  } else if (atalho == janela::kAtalhoPrint && pressed) {
    show_main_window(app);
    app.emit(kEventoUltimoPrint, std::string("null"));
  }
}

}  // namespace morvik::app
