/*
 * Tests the dictation shortcut at two levels. The first test sends key and focus steps through a
 * fake window system, microphone and recognizer, then compares the words emitted, the phase left
 * behind and whether the keys are still captured. The second calls soltura_atalho directly with a
 * chosen phase and hold time. Time moves only when a test says so, and start() plays the page's
 * part, since a word by itself starts no recording.
 */
#include "desktop/ditado/atalho.hpp"

#include <gtest/gtest.h>

#include "desktop/ditado/sessao.hpp"
#include "desktop/ditado/test_ditado.hpp"
#include "desktop/janela/test_window_system.hpp"

namespace morvik::ditado {
namespace {

using namespace std::chrono_literals;
using Fase = EstadoAtalho::Fase;

// The main window of the test window system with the shortcut's keys going
// to the dictation toggle, on a clock moved by hand.
struct ShortcutRun {
  // The order of these members matters: app takes windows, and fx takes the microphone's opener
  // and the clock's address, so each must be built before its user and destroyed after it.
  janela::test::TestWindowSystem windows;
  janela::App app{windows, {}};
  ManualClock clock;
  test::FakeMicrophone microphone;
  test::DitadoFixture fx{ConfigDitado{.abrir_microfone = microphone.opener(), .relogio = &clock}};
  std::shared_ptr<morvik::test::FakeRecognizer> recognizer = test::install_fake_model(*fx.ditado);
  std::optional<std::string> start_error;

  ShortcutRun() {
    janela::WindowConfig main;
    main.label = "main";
    EXPECT_TRUE(app.create_window(main));
    // Without a managed DitadoState the toggle returns at once, and no case would see a word.
    app.managed().manage(fx.ditado);
    app.set_shortcut_handler(
        [](janela::App& a, const janela::Atalho&, bool pressed) { alternar_ditado_janela(a, pressed); });
  }
  // Some cases end with a recording running; it is stopped here, while the clock and microphone
  // still exist.
  ~ShortcutRun() { ditado_parar(*fx.ditado); }

  void focus(bool focused) {
    // The flag is set first because a later press reads it from the window's state. The focus
    // handler is then called by hand.
    windows.windows.at("main").state.focused = focused;
    atalho_ditado(app, focused);
  }
  // The result tells whether the key was taken; it is false when the window does not capture the
  // shortcut.
  bool key(bool pressed) { return windows.key("main", janela::kAtalhoDitado, pressed); }
  // What the page does on "iniciar": start a recording.
  void start() {
    const auto started = ditado_iniciar(*fx.ditado, std::nullopt);
    // A successful start clears the error, so the field speaks of the last start only.
    start_error = started ? std::nullopt : std::optional(started.error().texto);
  }
  std::vector<std::string> words() const {
    std::vector<std::string> out;
    for (const auto& word : fx.payloads(kEventoAtalho)) out.push_back(word.get<std::string>());
    return out;
  }
};

TEST(DictationShortcut, TapsHoldsFocusAndStartsFromThePage) {
  struct Case {
    const char* name;
    std::function<void(ShortcutRun&)> steps;
    std::vector<std::string> words;
    Fase fase;
    bool captured;
  };
  const Case cases[] = {
      {"a tap keeps recording until the next press, whose release says nothing",
       [](ShortcutRun& r) {
         r.focus(true);
         r.key(true);
         r.start();
         r.clock.advance(120ms);
         // 120 ms is under the 300 ms limit, so this release moves to travado and says nothing.
         r.key(false);
         r.clock.advance(3s);
         // In travado with a recording running, this press says "parar" and moves to encerrando;
         // the next release returns to ocioso in silence.
         r.key(true);
         r.key(false);
       },
       {"iniciar", "parar"},
       Fase::ocioso,
       true},
      {"a 2 s hold records while held; the key's repeats change nothing",
       [](ShortcutRun& r) {
         r.focus(true);
         r.key(true);
         r.start();
         r.clock.advance(1s);
         // A repeat in segurado while recording matches no branch, so the time of the first press
         // stands and the release counts the full 2 s.
         r.key(true);
         r.clock.advance(1s);
         r.key(false);
       },
       {"iniciar", "parar"},
       Fase::ocioso,
       true},
      {"losing the focus while held is a release, and the keys are no longer taken",
       [](ShortcutRun& r) {
         r.focus(true);
         r.key(true);
         r.start();
         r.clock.advance(1s);
         // Held for 1 s, so the lost focus counts as the end of a hold and says "parar". The
         // capture ends too, and neither key below reaches the toggle.
         r.focus(false);
         EXPECT_FALSE(r.key(false));
         EXPECT_FALSE(r.key(true));
       },
       {"iniciar", "parar"},
       Fase::ocioso,
       false},
      {"a press while a recording started from the page starts again",
       [](ShortcutRun& r) {
         r.focus(true);
         r.start();
         // The page's start left the phase at ocioso, so this press is accepted and says "iniciar"
         // although a recording already runs.
         r.key(true);
       },
       {"iniciar"},
       Fase::segurado,
       true},
      {"a failed start resets the keys",
       [](ShortcutRun& r) {
         r.focus(true);
         r.microphone.open_error = "nenhum microfone encontrado";
         r.key(true);
         // The press had moved the phase to segurado; the ocioso expected at the end comes from
         // this failed start.
         r.start();
         EXPECT_EQ(r.start_error, "nenhum microfone encontrado");
       },
       {"iniciar"},
       Fase::ocioso,
       true},
      {"a start refused as already recording leaves them",
       [](ShortcutRun& r) {
         r.focus(true);
         r.start();
         r.key(true);
         // Unlike a failed microphone, this refusal must not reset the phase: the first recording
         // goes on and the keys are still held.
         r.start();
         EXPECT_EQ(r.start_error, "o ditado já está gravando");
       },
       {"iniciar"},
       Fase::segurado,
       true},
      {"without the focus nothing is captured",
       [](ShortcutRun& r) {
         r.focus(false);
         EXPECT_FALSE(r.key(true));
       },
       {},
       Fase::ocioso,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh run for each case, so no word, phase or clock time carries over.
    ShortcutRun run;
    c.steps(run);
    EXPECT_EQ(run.words(), c.words);
    EXPECT_EQ(run.fx.ditado->atalho.lock()->fase, c.fase);
    EXPECT_EQ(run.windows.capturing("main", janela::kAtalhoDitado), c.captured);
  }
}

TEST(DictationShortcut, ReleasesAfterATapOrAHold) {
  struct Case {
    const char* name;
    Fase before;
    std::chrono::milliseconds held;
    Fase after;
    std::optional<std::string_view> word;
  };
  // 299 and 300 ms pin down the edge: the limit itself already counts as a hold.
  const Case cases[] = {
      {"held 299 ms: a tap", Fase::segurado, 299ms, Fase::travado, std::nullopt},
      {"held 300 ms: push-to-talk", Fase::segurado, 300ms, Fase::ocioso, "parar"},
      {"the release after the stopping press", Fase::encerrando, 0ms, Fase::ocioso, std::nullopt},
      {"idle", Fase::ocioso, 0ms, Fase::ocioso, std::nullopt},
      {"locked on", Fase::travado, 0ms, Fase::travado, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An arbitrary base; only its distance from the release time matters.
    const auto pressed = std::chrono::steady_clock::time_point{} + 1h;
    EstadoAtalho atalho{c.before, pressed};
    EXPECT_EQ(soltura_atalho(atalho, pressed + c.held), c.word);
    EXPECT_EQ(atalho.fase, c.after);
  }
}

}  // namespace
}  // namespace morvik::ditado
