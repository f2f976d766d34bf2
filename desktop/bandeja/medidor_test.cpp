/*
 * Runs the meter's commands, start-up and tray handlers against real autostart files and a real
 * database in a temp home, with a window system that only records what it is asked. Commands go in
 * as JSON through the frame, and the tray work they post runs when the test drains the window
 * system. The tests then compare three things that must agree: the entry on disk, the icon and
 * whether the main window is visible. Tray failures are simulated through `tray_error`, and a lost
 * tray by clearing the recorded ones and calling their `lost` handler.
 */
#include "desktop/bandeja/medidor.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/base/arquivos.hpp"
#include "desktop/bandeja/menu_bandeja.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "desktop/limites/comandos_limites.hpp"
#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::bandeja {
namespace {

namespace fs = std::filesystem;

// The meter over the real autostart folder of a temp home, a real database
// and a window system that records its tray icon.
struct Meter : ::testing::Test {
  morvik::test::TempDir home;
  morvik::test::EnvGuard env;
  comandos::test::TestFrame frame;
  std::shared_ptr<estado::AppState> st;
  std::shared_ptr<limites::LimitesState> lim;
  // Refers into `frame`, so it has to be declared after it.
  janela::test::TestWindowSystem& windows = frame.windows;
  fs::path entrada = home / "config" / "autostart" / "Morvik.desktop";

  Meter() {
    // Both variables are redirected before the states are built, so entries land in the temp home
    // and not in the real autostart folder.
    env.set("HOME", home.path().string());
    env.set("XDG_CONFIG_HOME", (home / "config").string());
    st = estado::test::make_app_state(home);
    lim = limites::criar_estado_limites(home / "morvik.db", home / "sonda-limites");
    frame.app.managed().manage(st);
    frame.app.managed().manage(lim);
    registrar_comandos_do_medidor(frame.comandos);
    janela::WindowConfig main;
    main.label = "main";
    EXPECT_TRUE(frame.app.create_window(main));
  }
  // Runs before the members are destroyed, so the limits state stops while the window system and
  // temp home still exist.
  ~Meter() override { lim->parar(); }

  std::string call(std::string_view cmd, std::string_view args = "{}") {
    auto answer = frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
    windows.drain();  // the tray change the command posted
    return answer;
  }
  bool icone() { return windows.tray_exists(kIconeMedidor); }
  bool main_visivel() { return windows.windows.at("main").state.visible; }
  std::vector<std::string> scripts() { return windows.windows.at("main").scripts; }
};

TEST_F(Meter, TheSwitchWritesTheEntryAndTheIconFollowsIt) {
  EXPECT_EQ(call("medidor_estado"), R"(ok "desligado")");
  // Switching off what is already off succeeds and creates nothing.
  EXPECT_EQ(call("medidor_set", R"({"ligado":false})"), R"(ok "desligado")");
  EXPECT_FALSE(icone());

  EXPECT_EQ(call("medidor_set", R"({"ligado":true})"), R"(ok "registrado")");
  EXPECT_EQ(call("medidor_set", R"({"ligado":true})"), R"(ok "registrado")");
  EXPECT_NE(read_whole_file(entrada).value_or("").find("--na-bandeja"), std::string::npos);
  EXPECT_TRUE(icone());
  // Switched on twice but created once, because the second `tray_sync` finds the icon there.
  EXPECT_EQ(std::ranges::count(windows.calls, std::string("tray_create medidor")), 1);

  // Switched off while the window is hidden behind the icon: the icon goes, the window comes back.
  ASSERT_TRUE(windows.hide("main"));
  EXPECT_EQ(call("medidor_set", R"({"ligado":false})"), R"(ok "desligado")");
  EXPECT_FALSE(icone());
  EXPECT_TRUE(main_visivel());
  EXPECT_FALSE(fs::exists(entrada));
}

TEST_F(Meter, AnEntryTheUserSwitchedOffStillKeepsTheMeterOnAndReadingChangesNothing) {
  ASSERT_TRUE(plataforma::set_startup_command("Morvik", "morvik --na-bandeja"));
  // "Hidden=true" is how a desktop entry says it is switched off while its file stays, which is
  // reported as `requer_aprovacao`.
  morvik::test::write_file(entrada, read_whole_file(entrada).value_or("") + "Hidden=true\n");
  EXPECT_EQ(call("medidor_estado"), R"(ok "requer_aprovacao")");
  // The call above drained any posted work, so the missing icon shows that asking for the state
  // posts no tray change.
  EXPECT_FALSE(icone());
  EXPECT_EQ(call("medidor_set", R"({"ligado":true})"), R"(ok "requer_aprovacao")");
  EXPECT_TRUE(icone());
}

TEST_F(Meter, AnIconThatCannotBeMadeLeavesTheWindowShown) {
  windows.tray_error = "no tray here";
  // Asks for the window to be hidden, which must not happen because no icon could take its place.
  tray_sync(frame.app, true, true);
  EXPECT_FALSE(icone());
  EXPECT_TRUE(main_visivel());

  windows.tray_error.reset();
  tray_sync(frame.app, true, true);
  EXPECT_TRUE(icone());
  EXPECT_FALSE(main_visivel());
  // Already there: not hidden again once shown.
  ASSERT_TRUE(windows.show("main"));
  tray_sync(frame.app, true, true);
  EXPECT_TRUE(main_visivel());
}

// Closing the window only hides it while the icon is there; start-at-login
// on with no tray to take the icon, closing still ends the program.
TEST_F(Meter, ClosingOnlyHidesWhileTheIconExists) {
  EXPECT_EQ(call("fechar_so_esconde"), "ok false");
  windows.tray_error = "no tray here";
  // The entry is registered even though the icon fails, so the next answer shows that the close
  // question follows the icon and not the entry.
  EXPECT_EQ(call("medidor_set", R"({"ligado":true})"), R"(ok "registrado")");
  EXPECT_EQ(call("fechar_so_esconde"), "ok false");
  windows.tray_error.reset();
  EXPECT_EQ(call("medidor_set", R"({"ligado":true})"), R"(ok "registrado")");
  EXPECT_EQ(call("fechar_so_esconde"), "ok true");
  // Copied out first, because clearing the trays destroys the handler stored in them.
  auto lost = windows.trays.at(kIconeMedidor).handlers.lost;
  windows.trays.clear();
  lost();
  EXPECT_EQ(call("fechar_so_esconde"), "ok false");
}

TEST_F(Meter, TheFirstStartRegistersOnceAndAnEntrySwitchedOffLaterStaysOff) {
  EXPECT_TRUE(aplicar_medidor_inicial(*st->autostart, st->store));
  EXPECT_EQ(st->store.lock()->get_app_state(kMedidorInicial).value(), "1");
  EXPECT_TRUE(fs::exists(entrada));
  // The key, not the entry, stops the second registration.
  EXPECT_FALSE(aplicar_medidor_inicial(*st->autostart, st->store));

  // Disabling removes the entry but leaves the key, so the start below finds the meter off and
  // keeps it off.
  ASSERT_TRUE(plataforma::autostart_disable(*st->autostart));
  iniciar_medidor(frame.app);
  windows.drain();
  EXPECT_FALSE(fs::exists(entrada));
  EXPECT_FALSE(icone());
}

TEST_F(Meter, TheStartThreadTurnsTheMeterOnAndRewritesAMovedExecutablesCommand) {
  // The temp home has neither key nor entry, so this start registers and then posts the icon.
  iniciar_medidor(frame.app);
  windows.drain();
  EXPECT_TRUE(icone());
  ASSERT_TRUE(plataforma::set_startup_command("Morvik", "\"/old/morvik\" --na-bandeja"));
  iniciar_medidor(frame.app);
  // No drain is needed: the command is rewritten inside `iniciar_medidor`, and only the icon
  // change is posted.
  EXPECT_EQ(plataforma::get_startup_command("Morvik"), plataforma::startup_command(st->exe_path));
}

TEST_F(Meter, TheMenuAndClicksReachTheWindowTheSettingsAndTheExit) {
  tray_sync(frame.app, true, false);
  ASSERT_TRUE(icone());
  auto& tray = windows.trays.at(kIconeMedidor);
  // No limits have been read, so the tooltip is the bare name.
  EXPECT_EQ(tray.icon.tooltip, "Morvik");
  EXPECT_EQ(tray.icon.menu.back().id, kSair);

  // Minimized and hidden together, as one click has to undo both.
  ASSERT_TRUE(windows.minimize("main"));
  ASSERT_TRUE(windows.hide("main"));
  tray.handlers.activated();
  EXPECT_TRUE(main_visivel());
  EXPECT_FALSE(windows.windows.at("main").state.minimized);

  ASSERT_TRUE(windows.hide("main"));
  tray.handlers.menu_chosen(kPreferencias);
  windows.drain();
  EXPECT_TRUE(main_visivel());
  EXPECT_TRUE(std::ranges::any_of(
      scripts(), [](const std::string& s) { return s.find("abrir-preferencias") != std::string::npos; }));

  // An information line's id must be ignored, before the quit id is shown to end the program.
  tray.handlers.menu_chosen("texto-0");
  tray.handlers.menu_chosen(kSair);
  EXPECT_NE(std::ranges::find(windows.calls, std::string("quit")), windows.calls.end());
}

TEST_F(Meter, ANewListReplacesTheMenuAndTooltipAndALostTrayBringsTheWindowBack) {
  usage::LimiteProvedor claude;
  claude.provedor = "claude";
  claude.nome = "Claude Code";
  claude.estado.tipo = usage::EstadoMedidor::Tipo::ok;
  // 40 left is shown below as 60% used.
  claude.restante_pct_apertado = 40;
  atualizar_bandeja(frame.app, {claude});
  // `drain` returns how many pieces of work ran, so 0 shows that the list was dropped before
  // posting.
  EXPECT_EQ(windows.drain(), 0u);  // no icon: nothing to do

  tray_sync(frame.app, true, true);
  atualizar_bandeja(frame.app, {claude});
  windows.drain();
  const auto& tray = windows.trays.at(kIconeMedidor);
  EXPECT_EQ(tray.icon.tooltip, "Morvik · Claude Code 60%");
  EXPECT_EQ(tray.icon.menu.at(0).text, "Claude Code");

  EXPECT_FALSE(main_visivel());
  auto lost = tray.handlers.lost;
  windows.trays.clear();
  lost();
  // The sync above hid the window; with the trays cleared, only the handler could have brought it
  // back.
  EXPECT_TRUE(main_visivel());
}

}  // namespace
}  // namespace morvik::bandeja
