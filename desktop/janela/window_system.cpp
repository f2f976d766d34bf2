#include "desktop/janela/window_system.hpp"

namespace morvik::janela {

void bring_to_front(WindowSystem& windows, std::string_view label) {
  if (!windows.has_window(label)) return;
  (void)windows.unminimize(label);
  (void)windows.show(label);
  (void)windows.focus(label);
}

}  // namespace morvik::janela
