/*
 * Runs the input functions against real terminals in a temporary world and checks both ends: what
 * the child received and what the state recorded or announced. Most tests use `cat` as the child,
 * so text that reached it shows up in the scrollback. Where the split between writes matters, a
 * shell command logs each read to a file instead. Agent states are set up directly on the
 * trackers, without a real agent.
 */
#include "desktop/paineis/entrada.hpp"

#include <gtest/gtest.h>

#include "core/agents/agent_events.hpp"
#include "core/pty/size_marker.hpp"
#include "desktop/paineis/test_paineis.hpp"
#include "desktop/paineis/vigia.hpp"
#include "tests/support/language.hpp"
#include "tests/support/terminal_reads.hpp"

namespace morvik::paineis {
namespace {

// Counts matches that do not overlap, so "aa" is found twice in "aaaa". `part` must not be empty,
// or the search would stay at the same place forever.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The pane is opened by the member initializer, before the constructor body starts `cat` in it.
// The check is an EXPECT because gtest's ASSERT macros cannot be used in a constructor.
struct CatPane : test::PaneWorld {
  std::string pane = open_pane();
  CatPane() { EXPECT_TRUE(run_in(pane, {"cat"})); }
};

// Five calls leave two markers: 0x40 is ignored, the first 120x40 adds one, its repeat adds none,
// 100x40 adds the second, and the unknown pane still answers success.
TEST(PtyResize, AddsOneSizeMarkerPerChangeOfSize) {
  CatPane w;
  ASSERT_TRUE(pty_resize(*w.st, w.pane, 0, 40));
  ASSERT_TRUE(pty_resize(*w.st, w.pane, 120, 40));
  ASSERT_TRUE(pty_resize(*w.st, w.pane, 120, 40));
  ASSERT_TRUE(pty_resize(*w.st, w.pane, 100, 40));
  ASSERT_TRUE(pty_resize(*w.st, "no-such-pane", 100, 40));
  const std::string scrollback = w.scrollback(w.pane);
  EXPECT_EQ(count_of(scrollback, pty::size_marker(120, 40)), 1u);
  EXPECT_EQ(count_of(scrollback, pty::size_marker(100, 40)), 1u);
  EXPECT_LT(scrollback.find(pty::size_marker(120, 40)), scrollback.find(pty::size_marker(100, 40)));
  EXPECT_EQ(w.st->pty.terminal_size(w.pane), (pty::TerminalSize{100, 40}));
}

// The agent starts out waiting, so the first real typing must produce one "working" announcement.
// The lone Enter that follows adds no second one, because the state no longer changes. It does
// turn `after_enter` to true, which "hello\r" in a single write had left false.
TEST(PtyWrite, ReachesTheChildAndWakesAWaitingAgent) {
  CatPane w;
  w.st->trackers.insert_tracker(w.pane);
  w.st->trackers.apply_hook_event(w.pane, agents::HookKind::waiting);
  ASSERT_TRUE(pty_write(*w.st, w.ui, w.pane, "\x1b[12;40R"));  // a cursor report is no typing
  EXPECT_FALSE(w.st->last_input.lock()->contains(w.pane));
  EXPECT_TRUE(w.ui.states(w.pane).empty());
  ASSERT_TRUE(pty_write(*w.st, w.ui, w.pane, "hello\r"));
  EXPECT_TRUE(w.wait_for_output(w.pane, "hello"));
  EXPECT_EQ(w.ui.states(w.pane), std::vector<std::string>{"working"});
  EXPECT_FALSE(w.st->last_input.lock()->at(w.pane).after_enter);
  ASSERT_TRUE(pty_write(*w.st, w.ui, w.pane, "\r"));
  EXPECT_TRUE(w.st->last_input.lock()->at(w.pane).after_enter);
  EXPECT_EQ(w.ui.states(w.pane).size(), 1u);

  // Unlike a resize, a write to a pane without a terminal is an error.
  EXPECT_EQ(pty_write(*w.st, w.ui, "gone", "x").error().texto, "painel gone sem terminal");
}

TEST(PaneSend, TypesNowQueuesOrRefusesByTheAgentsState) {
  morvik::test::LanguageGuard pt(false);
  struct Case {
    const char* name;
    std::function<void(estado::AppState&, const std::string&)> arrange;
    bool terminal;
    std::string answer;  // "sent", "queued" or the error
    bool reaches_child;
  };
  const Case cases[] = {
      {"no agent tracked: typed now", [](estado::AppState&, const std::string&) {}, true, "sent", true},
      {"agent still starting: kept", [](estado::AppState& st, const std::string& p) { st.trackers.insert_tracker(p); },
       true, "queued", false},
      {"agent ended",
       [](estado::AppState& st, const std::string& p) {
         st.trackers.insert_tracker(p);
         st.trackers.mark_exited(p);
       },
       true, "o agente foi encerrado; Enter no painel reabre", false},
      {"no terminal", [](estado::AppState&, const std::string&) {}, false, "o painel não tem terminal aberto", false},
  };
  // Each case gets a world of its own, so a tracker or terminal from one cannot affect the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PaneWorld w;
    const std::string pane = w.open_pane();
    if (c.terminal) {
      ASSERT_TRUE(w.run_in(pane, {"cat"}));
    }
    c.arrange(*w.st, pane);
    const auto answer = pane_send(*w.st, w.ui, pane, "fix it", true);
    // The answer and the error text are compared through one string, which lets the `answer`
    // column hold either.
    EXPECT_EQ(answer ? *answer : answer.error().texto, c.answer);
    if (c.reaches_child) {
      EXPECT_TRUE(w.wait_for_output(pane, "fix it"));
    } else if (c.terminal) {
      EXPECT_EQ(w.scrollback(pane).find("fix it"), std::string::npos);
    }
  }
}

// The agents take a carriage return that comes with the text as part of a
// paste: every way the program submits a text types it, then Enter in a
// write of its own, the text's lines and characters intact.
TEST(Submitting, TypesTheTextThenEnterOnItsOwn) {
  // The line breaks and multi-byte characters would show a text that was split, converted or cut
  // on its way.
  const std::string text = "primeira linha\nsegunda: ação, café, 日本語\núltima";
  const struct {
    const char* name;
    std::function<void(test::PaneWorld&, const std::string&, const std::string&)> submit;
  } cases[] = {
      {"pane_send with submit",
       [](test::PaneWorld& w, const std::string& pane, const std::string& t) {
         EXPECT_EQ(pane_send(*w.st, w.ui, pane, t, true).value(), "sent");
       }},
      {"a prompt the program types",
       [](test::PaneWorld& w, const std::string& pane, const std::string& t) { type_prompt_in_pane(*w.st, pane, t); }},
      {"a text held while the agent started",
       [](test::PaneWorld& w, const std::string& pane, const std::string& t) {
         // A newly inserted tracker counts as starting, which is why the send below answers
         // "queued". The tail is opened before the "stop" event is appended, so the event lies
         // ahead of it. The watch pass then reads that event and types the held text.
         w.st->trackers.insert_tracker(pane);
         std::filesystem::create_directories(w.st->events_log.parent_path());
         auto tail = agents::open_event_tail(w.st->events_log);
         EXPECT_EQ(pane_send(*w.st, w.ui, pane, t, true).value(), "queued");
         ASSERT_TRUE(agents::append_agent_event(w.st->events_log, pane, "stop"));
         agent_watch_pass(*w.st, w.ui, tail, [](std::string_view, std::uint16_t, std::uint16_t) { return ""; }, {});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PaneWorld w;
    const std::string pane = w.open_pane();
    const auto reads_file = w.folder() / "reads";
    ASSERT_TRUE(w.run_in(pane, {"sh", "-c", morvik::test::terminal_reads_command(reads_file)}));
    // The text is submitted only once the child has printed "ready", so its reads are already
    // being logged.
    ASSERT_TRUE(w.wait_for_output(pane, "ready"));
    c.submit(w, pane, text);
    // Enter comes last, so a log ending in "\r" means the whole submission has arrived.
    ASSERT_TRUE(morvik::test::wait_until(
        [&] { return morvik::test::joined_reads(morvik::test::terminal_reads(reads_file)).ends_with("\r"); }));
    auto reads = morvik::test::terminal_reads(reads_file);
    ASSERT_GE(reads.size(), 2u);
    // If Enter had come together with the text, the last read would be longer than "\r". With that
    // read removed, the others joined must give the text exactly, however many reads it took.
    EXPECT_EQ(reads.back(), "\r");
    reads.pop_back();
    EXPECT_EQ(morvik::test::joined_reads(reads), text);
  }
}

TEST(PaneSend, AnEnglishUiGetsTheEnglishRefusal) {
  morvik::test::LanguageGuard en(true);
  test::PaneWorld w;
  // No agent is tracked here, so the tracker lets the text through and the refusal comes from the
  // missing terminal.
  EXPECT_EQ(pane_send(*w.st, w.ui, w.open_pane(), "x", false).error().texto, "the pane has no open terminal");
}

TEST(TypePrompt, WaitsForAStartingAgentAndDropsWhatAnEndedOneCannotTake) {
  CatPane w;
  w.st->trackers.insert_tracker(w.pane);
  type_prompt_in_pane(*w.st, w.pane, "plan");
  const auto update = w.st->trackers.apply_hook_event(w.pane, agents::HookKind::stop);
  ASSERT_TRUE(update);
  // The held prompt comes back with its Enter, as "plan\r". The test only inspects it; nothing
  // here types it into the pane.
  EXPECT_EQ(update->released, std::vector<std::string>{"plan\r"});
  type_prompt_in_pane(*w.st, w.pane, "now");
  EXPECT_TRUE(w.wait_for_output(w.pane, "now"));
  // A prompt the program types must not look like the user's own input.
  EXPECT_FALSE(w.st->last_input.lock()->contains(w.pane));

  w.st->trackers.mark_exited(w.pane);
  type_prompt_in_pane(*w.st, w.pane, "late");
  // This pane has no tracker, so the text is cleared for typing and then dropped for want of a
  // terminal, without an error.
  type_prompt_in_pane(*w.st, "no-terminal", "lost");
  // The marker is written straight to the terminal, past the tracker that now counts the agent as
  // ended. Once it shows, the child has handled input sent after "late", and only then is the
  // absence of "late" checked.
  ASSERT_TRUE(w.st->pty.write_terminal(w.pane, "marker\r"));
  ASSERT_TRUE(w.wait_for_output(w.pane, "marker"));
  EXPECT_EQ(w.scrollback(w.pane).find("late"), std::string::npos);
}

TEST(PtyKill, EndsTheTerminalQuietlyAndDeletesOnlyThePanesOwnFiles) {
  CatPane w;
  const auto side_file = w.data / "sessions" / (w.pane + ".opencode-navegador.json");
  const auto profile = w.folder() / ".morvik/browser" / (w.pane + "-playwright");
  morvik::test::write_file(side_file, "{}");
  std::filesystem::create_directories(profile);
  pty_kill(*w.st, w.pane);
  EXPECT_FALSE(w.st->pty.terminal_exists(w.pane));
  EXPECT_FALSE(std::filesystem::exists(side_file));
  EXPECT_FALSE(std::filesystem::exists(profile));

  // A pane id from the page that would name files elsewhere names none.
  const auto outside = w.data / "keep.navegador.json";
  morvik::test::write_file(outside, "{}");
  // Joined to the sessions folder without a check, this id would lead to
  // "sessions/../keep.navegador.json", which is the file just written.
  pty_kill(*w.st, "../keep");
  pty_kill(*w.st, "never-had-a-terminal");
  EXPECT_TRUE(std::filesystem::exists(outside));
  // Neither the real kill nor the two without a terminal may report an exit.
  EXPECT_EQ(w.exits_told(), std::vector<std::string>{});
}

TEST(AgentStates, ListsEveryTrackedPane) {
  test::PaneWorld w;
  EXPECT_EQ(agent_states(*w.st), "{}");
  w.st->trackers.insert_tracker("a");
  w.st->trackers.insert_tracker("b");
  w.st->trackers.mark_exited("b");
  // An ended agent stays in the list as "exited". The answer is parsed before comparing, so the
  // order of keys and the spacing do not matter.
  EXPECT_EQ(nlohmann::json::parse(agent_states(*w.st)), (nlohmann::json{{"a", "starting"}, {"b", "exited"}}));
}

}  // namespace
}  // namespace morvik::paineis
