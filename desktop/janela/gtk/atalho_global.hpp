#pragma once
// Desktop-wide shortcuts through keybinder, which grabs the keys on the X11
// server: they fire while any program has the focus. Under Wayland nothing
// can grab them.
#include <functional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "desktop/janela/window_system.hpp"

namespace morvik::janela {

// Ready to grab keys on this display; fails where it is not an X11 one.
Resultado<void> start_keybinder();

// The shortcut as a GTK accelerator, such as "<Alt><Shift>p".
std::string accelerator_of(const Atalho& atalho);

// The shortcuts one owner grabbed; they are let go with it.
class KeybinderBindings {
 public:
  KeybinderBindings() = default;
  KeybinderBindings(const KeybinderBindings&) = delete;
  KeybinderBindings& operator=(const KeybinderBindings&) = delete;
  ~KeybinderBindings();

  // Grabs the shortcut; `pressed` runs on the UI thread at each key-down.
  // Fails when another program holds the keys.
  Resultado<void> bind(const Atalho& atalho, std::function<void()> pressed);

 private:
  std::vector<std::string> bound_;
};

}  // namespace morvik::janela
