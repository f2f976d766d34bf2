/*
 * Turns shortcuts into accelerator strings and grabs them through keybinder, each with a callback
 * kept on the heap. start_keybinder has to succeed before the first bind, since it sets the
 * library up.
 */
#include "desktop/janela/gtk/atalho_global.hpp"

#include <gdk/gdk.h>
#include <keybinder.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/base/idioma.hpp"

namespace morvik::janela {
namespace {

void on_key(const char*, void* pressed) { (*static_cast<std::function<void()>*>(pressed))(); }

// Keybinder calls this when it drops a binding, which ends the callback's life.
void forget(void* pressed) { delete static_cast<std::function<void()>*>(pressed); }

}  // namespace

Resultado<void> start_keybinder() {
  if (!keybinder_supported()) {
    return falha(std::string(tr("esta sessão gráfica não é X11", "this graphical session is not X11")));
  }
  // The static's initialiser runs once per process, however often this is called.
  static const bool started = [] {
    keybinder_init();
    // Cooked accelerators fold Shift into the key's symbol, so a binding with
    // Shift never matched the press; raw ones take the modifiers as written.
    keybinder_set_use_cooked_accelerators(FALSE);
    return true;
  }();
  (void)started;
  return {};
}

std::string accelerator_of(const Atalho& atalho) {
  std::string text;
  if (atalho.modificadores & Atalho::ctrl) text += "<Ctrl>";
  if (atalho.modificadores & Atalho::alt) text += "<Alt>";
  if (atalho.modificadores & Atalho::shift) text += "<Shift>";
  // The accelerator needs the key's name, not its character: '/' becomes "slash".
  const char* key = gdk_keyval_name(gdk_unicode_to_keyval(atalho.tecla));
  text += key != nullptr ? key : "";
  return text;
}

KeybinderBindings::~KeybinderBindings() {
  for (const auto& keys : bound_) keybinder_unbind_all(keys.c_str());
}

Resultado<void> KeybinderBindings::bind(const Atalho& atalho, std::function<void()> pressed) {
  const std::string keys = accelerator_of(atalho);
  auto* handler = new std::function<void()>(std::move(pressed));
  if (!keybinder_bind_full(keys.c_str(), &on_key, handler, &forget)) {
    // A failed grab leaves the handler ours to free; after a successful one it belongs to
    // keybinder.
    delete handler;
    return falha(fmt::format(
        fmt::runtime(tr("{} já está em uso por outro programa", "{} is already taken by another program")), keys));
  }
  // Kept once per string, as keybinder_unbind_all in the destructor drops every binding of that
  // string.
  if (std::ranges::find(bound_, keys) == bound_.end()) bound_.push_back(keys);
  return {};
}

}  // namespace morvik::janela
