/*
 * Checks how a pane's history is read, saved on release and saved at shutdown, using real
 * terminals that run `cat` and the store of a `PaneWorld`. Text written to a terminal comes back
 * as output, so waiting for it proves the scrollback holds it before the pane is killed, released
 * or shut down. The tests then read the store, the agent bookkeeping and the states told to the UI
 * to see what was kept and what was forgotten.
 */
#include "desktop/paineis/historico.hpp"

#include <gtest/gtest.h>

#include "core/pty/size_marker.hpp"
#include "core/pty/tela.hpp"
#include "desktop/paineis/test_paineis.hpp"

namespace morvik::paineis {
namespace {

// The default 90x20 differs from the 80x24 that `pane_history` assumes for an unknown size, so a
// size check cannot pass through that fallback. A failed ASSERT here leaves only this helper, and
// the calling test runs on.
void start_cat(test::PaneWorld& w, const std::string& pane, std::uint16_t cols = 90, std::uint16_t rows = 20) {
  ASSERT_TRUE(w.run_in(pane, {"cat"}, cols, rows));
}

// Nullopt means nothing was ever saved for the pane, which differs from an empty save; a store
// failure throws from `value()`.
std::optional<std::string> saved_output(test::PaneWorld& w, const std::string& pane) {
  return w.st->store.lock()->load_scrollback(pane).value();
}
std::optional<store::ScrollbackSize> saved_size(test::PaneWorld& w, const std::string& pane) {
  return w.st->store.lock()->load_scrollback_size(pane).value();
}

TEST(PaneHistory, ComesFromTheLiveTerminalElseFromTheStore) {
  test::PaneWorld w;
  // With no size known the reply carries nulls: 80x24 is used only to work out the closing text
  // and is not reported.
  EXPECT_EQ(pane_history(*w.st, "p").value(), (HistoricoPainel{"", std::nullopt, std::nullopt}));
  EXPECT_EQ(json::to_text(pane_history(*w.st, "p").value()), R"({"text":"","cols":null,"rows":null})");

  start_cat(w, "p");
  ASSERT_TRUE(w.st->pty.write_terminal("p", "live\r"));
  ASSERT_TRUE(w.wait_for_output("p", "live"));
  auto live = pane_history(*w.st, "p").value();
  EXPECT_NE(live.text.find(pty::size_marker(90, 20)), std::string::npos);
  EXPECT_EQ(live.cols, 90);
  EXPECT_EQ(live.rows, 20);

  // Killed directly instead of released, so nothing reaches the store.
  w.st->pty.kill_terminal("p");
  // Nothing saved: the manager's last size outlives the terminal.
  EXPECT_EQ(pane_history(*w.st, "p").value(), (HistoricoPainel{"", 90, 20}));
  {
    auto store = w.st->store.lock();
    // The byte 0xFF is never valid UTF-8, so it must come back as U+FFFD (EF BF BD). The saved
    // 70x10 must also win over the 90x20 the manager still remembers.
    ASSERT_TRUE(store->save_scrollback("p", "saved \xff"));
    ASSERT_TRUE(store->save_scrollback_size("p", 70, 10));
  }
  EXPECT_EQ(pane_history(*w.st, "p").value(), (HistoricoPainel{"saved \xEF\xBF\xBD", 70, 10}));
}

TEST(PaneHistory, AClosedTerminalsProgramThatEndedOnTheAlternateScreenShowsItsLastScreenBelowTheLinesBeforeIt) {
  test::PaneWorld w;
  {
    auto store = w.st->store.lock();
    // The program enters the alternate screen (`?1049h`) and never leaves it, as one killed while
    // drawing would.
    ASSERT_TRUE(store->save_scrollback("p", pty::size_marker(20, 8) + "$ agent\r\n\x1b[?1049h\x1b[H● Done."));
    ASSERT_TRUE(store->save_scrollback_size("p", 20, 8));
  }
  EXPECT_EQ(pty::texto_da_tela(pane_history(*w.st, "p").value().text, 20, 8), "$ agent\n\n● Done.");
}

TEST(ReleasePaneTerminal, SavesTheHistoryForgetsTheAgentAndEndsTheTerminal) {
  for (const bool in_background : {false, true}) {
    SCOPED_TRACE(in_background ? "in the background" : "at once");
    test::PaneWorld w;
    start_cat(w, "p");
    ASSERT_TRUE(w.st->pty.write_terminal("p", "before\r"));
    ASSERT_TRUE(w.wait_for_output("p", "before"));
    w.st->trackers.insert_tracker("p");
    (*w.st->pending_sessions.lock())["p"] = {"/p", AgentKind::codex, 1};
    (*w.st->launches.lock())["p"] = {"/p", AgentKind::claude, false, true};
    estado::record_user_input(*w.st, "p", true);
    // The recorded session must outlive the release, since the pane's next start resumes from it.
    ASSERT_TRUE(w.st->store.lock()->set_pane_session("p", "claude", "S"));

    release_pane_terminal(*w.st, w.ui, "p", in_background);
    EXPECT_FALSE(w.st->pty.terminal_exists("p"));
    EXPECT_NE(saved_output(w, "p").value_or("").find("before"), std::string::npos);
    EXPECT_EQ(saved_size(w, "p"), (store::ScrollbackSize{90, 20}));
    EXPECT_FALSE(w.st->trackers.tracker_state("p"));
    EXPECT_FALSE(w.st->pending_sessions.lock()->contains("p"));
    EXPECT_FALSE(w.st->launches.lock()->contains("p"));
    EXPECT_FALSE(w.st->last_input.lock()->contains("p"));
    EXPECT_EQ(w.st->store.lock()->get_pane_session("p").value(), (store::PaneSession{"claude", "S"}));
    EXPECT_EQ(w.ui.states("p"), std::vector<std::string>{"null"});
    EXPECT_EQ(w.exits_told(), std::vector<std::string>{});
  }
}

TEST(ReleasePaneTerminal, APaneWithoutTerminalSavesNothingAndStillAnnouncesNoState) {
  test::PaneWorld w;
  release_pane_terminal(*w.st, w.ui, "p", false);
  EXPECT_EQ(saved_output(w, "p"), std::nullopt);
  EXPECT_EQ(w.ui.states("p"), std::vector<std::string>{"null"});
}

TEST(ShutdownCleanup, SavesEveryLivePaneButTheAssistantsAndEndsThemAll) {
  test::PaneWorld w;
  // Only the prefix with its hyphen marks an assistant's pane, so plain `assistente` is saved like
  // any other.
  for (const char* pane : {"p", "assistente-x", "assistente"}) {
    start_cat(w, pane);
    ASSERT_TRUE(w.st->pty.write_terminal(pane, std::string("out of ") + pane + "\r"));
    ASSERT_TRUE(w.wait_for_output(pane, std::string("out of ") + pane));
    w.st->trackers.insert_tracker(pane);
  }
  (*w.st->pending_sessions.lock())["p"] = {"/p", AgentKind::codex, 1};
  (*w.st->launches.lock())["p"] = {"/p", AgentKind::claude, false, true};
  ASSERT_TRUE(w.st->store.lock()->set_pane_session("p", "claude", "S"));

  shutdown_cleanup(*w.st);
  EXPECT_TRUE(w.st->pty.list_terminal_panes().empty());
  EXPECT_NE(saved_output(w, "p").value_or("").find("out of p"), std::string::npos);
  EXPECT_NE(saved_output(w, "assistente").value_or("").find("out of assistente"), std::string::npos);
  EXPECT_EQ(saved_output(w, "assistente-x"), std::nullopt);
  EXPECT_EQ(saved_size(w, "p"), (store::ScrollbackSize{90, 20}));
  EXPECT_EQ(w.st->store.lock()->get_pane_session("p").value(), (store::PaneSession{"claude", "S"}));
  EXPECT_TRUE(w.st->trackers.tracker_states().empty());
  EXPECT_TRUE(w.st->pending_sessions.lock()->empty());
  EXPECT_TRUE(w.st->launches.lock()->empty());

  // With no live terminal left, a second cleanup has nothing to save and must not overwrite this
  // text.
  ASSERT_TRUE(w.st->store.lock()->save_scrollback("p", "kept"));
  shutdown_cleanup(*w.st);
  EXPECT_EQ(saved_output(w, "p"), "kept");
  EXPECT_EQ(w.exits_told(), std::vector<std::string>{});
}

}  // namespace
}  // namespace morvik::paineis
