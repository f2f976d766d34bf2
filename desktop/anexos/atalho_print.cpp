#include "desktop/anexos/atalho_print.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"

namespace morvik::anexos {
namespace {

// Why the shortcut could not be taken; none once it was.
std::optional<std::string> take_shortcut(janela::WindowSystem& windows) {
  if (auto started = windows.start_global_shortcuts(); !started) {
    return fmt::format(fmt::runtime(tr("plugin de atalho global: {}", "global shortcut plugin: {}")),
                       started.error().texto);
  }
  if (auto bound = windows.bind_global_shortcut(janela::kAtalhoPrint); !bound) return bound.error().texto;
  return std::nullopt;
}

}  // namespace

void register_screenshot_shortcut(janela::App& app, estado::AppState& st) {
  const auto failure = take_shortcut(app.windows());
  if (failure) log::warn("app_lib::anexos", "atalho ⌥⇧P não registrado: {}", *failure);
  // Unsaved, the preferences only miss the reason the shortcut is off.
  (void)st.store.lock()->set_app_state("atalho_print_erro", failure.value_or(""));
}

}  // namespace morvik::anexos
