/*
 * Drives shortcut_handler over a test window system and compares the recorded window calls and
 * page scripts with a table of cases. Each case builds its own application, main window and
 * dictation state, so nothing recorded by one reaches the next.
 */
#include "desktop/app/atalhos.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/app/window_events.hpp"
#include "desktop/ditado/ditado_state.hpp"
#include "desktop/janela/test_window_system.hpp"

namespace morvik::app {
namespace {

using janela::Atalho;

TEST(ShortcutHandler, TheScreenshotPressBringsTheWindowForwardAndTheDictationKeysGoToDictation) {
  struct Case {
    const char* name;
    Atalho atalho;
    bool pressed;
    std::vector<std::string> window_calls;
    std::string event;  // in the page's scripts, when one is expected
  };
  const Case cases[] = {
      {"screenshot pressed",
       janela::kAtalhoPrint,
       true,
       {"unminimize main", "show main", "focus main"},
       R"(("atalho-ultimo-print",null))"},
      {"screenshot released", janela::kAtalhoPrint, false, {}, ""},
      {"the same key with another modifier", {Atalho::ctrl | Atalho::alt | Atalho::shift, 'p'}, true, {}, ""},
      {"dictation pressed", janela::kAtalhoDitado, true, {}, R"(("ditado://atalho","iniciar"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    janela::test::TestWindowSystem windows;
    janela::App app(windows, {});
    janela::WindowConfig main;
    main.label = kMainWindow;
    ASSERT_TRUE(app.create_window(main));
    auto ditado = std::make_shared<ditado::DitadoState>();
    // The dictation state emits through this link, so its event lands in the page's scripts as the
    // screenshot's does.
    ditado->emitir.ligar(
        [&app](std::string_view evento, std::string payload) { app.emit(evento, std::move(payload)); });
    app.managed().manage(ditado);
    // Drops whatever creating the window recorded, leaving the shortcut's calls alone to compare.
    windows.calls.clear();

    shortcut_handler(app, c.atalho, c.pressed);
    windows.drain();
    EXPECT_EQ(windows.calls, c.window_calls);
    const auto& scripts = windows.windows.at(kMainWindow).scripts;
    if (c.event.empty()) {
      EXPECT_TRUE(scripts.empty());
    } else {
      ASSERT_EQ(scripts.size(), 1u);
      EXPECT_NE(scripts.front().find(c.event), std::string::npos) << scripts.front();
    }
    // The managed copy keeps the state alive beyond this scope's pointer, and its link refers to
    // app, so it is released while app still exists.
    ditado->liberar();
  }
}

}  // namespace
}  // namespace morvik::app
