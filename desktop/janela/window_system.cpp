/*
 * Ends the program with a message when an operation runs on the wrong thread, and builds event
 * delivery and bringing a window to the front out of a window system's own operations.
 */
#include "desktop/janela/window_system.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/plataforma/caminho_do_login.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::janela {

UiThreadGuard::UiThreadGuard() { plataforma::never_wait_for_login_shell_on_this_thread(); }

void UiThreadGuard::check(std::string_view operation) const {
  if (on_ui_thread()) return;
  // A string view need not end in a null, so its length goes along as the precision, which `%.*s`
  // takes as an int.
  std::fprintf(stderr, "janela: %.*s called off the UI thread\n", static_cast<int>(operation.size()), operation.data());
  std::abort();
}

void UiThreadGuard::check_off(std::string_view operation) const {
  if (!on_ui_thread()) return;
  std::fprintf(stderr, "janela: %.*s called on the UI thread\n", static_cast<int>(operation.size()), operation.data());
  std::abort();
}

// Going through `evaluate_script` is what keeps events in order with the window's scripts.
void WindowSystem::deliver_event(std::string_view label, std::string_view event, std::string_view payload_json) {
  evaluate_script(label, event_delivery_script(event, payload_json));
}

void bring_to_front(WindowSystem& windows, std::string_view label) {
  if (!windows.has_window(label)) return;
  // Each step is worth trying whether or not the one before worked.
  (void)windows.unminimize(label);
  (void)windows.show(label);
  (void)windows.focus(label);
}

}  // namespace morvik::janela
