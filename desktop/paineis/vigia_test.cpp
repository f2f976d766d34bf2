#include "desktop/paineis/vigia.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <stdexcept>

#include "core/agents/agent_events.hpp"
#include "core/agents/resume.hpp"
#include "core/base/arquivos.hpp"
#include "core/base/unique_fd.hpp"
#include "core/pty/submit.hpp"
#include "core/pty/tela.hpp"
#include "desktop/paineis/entrada.hpp"
#include "desktop/paineis/historico.hpp"
#include "desktop/paineis/lancamento.hpp"
#include "desktop/paineis/test_paineis.hpp"
#include "tests/support/env.hpp"
#include "tests/support/fake_agents.hpp"
#include "tests/support/language.hpp"
#include "tests/support/log_capture.hpp"

namespace morvik::paineis {
namespace {

using States = std::vector<std::string>;
using namespace std::chrono_literals;

// One pane with an agent tracked on it whose child silently keeps what is
// typed (so no echo moves the agent's quiet time), passes driven by hand on
// a hand-moved clock, and a screen the test decides.
struct HandClock {
  ManualClock clock{std::chrono::system_clock::time_point(1'700'000'000'000ms)};
};

struct WatchWorld : HandClock, test::PaneWorld {
  morvik::test::LanguageGuard pt{false};
  std::string pane;
  agents::EventTail tail;
  std::string screen = "$ ";
  std::vector<std::string> rendered;  // the panes' screens the pass asked for

  // `history`: the pane's earlier output, shown above the child's own;
  // `own_start`: what the child prints, byte for byte, once its echo is off.
  explicit WatchWorld(std::string history = {}, const std::string& own_start = {}) : test::PaneWorld(clock) {
    pane = open_pane(AgentKind::claude);
    EXPECT_TRUE(run_in(pane, {"sh", "-c", "stty -echo -opost; printf '%s' \"$1\"; exec cat > typed", "sh", own_start},
                       80, 24, std::move(history)));
    // A key typed before the child turned echo off comes back as output,
    // which moves the agent's quiet time.
    EXPECT_TRUE(morvik::test::wait_until([&] { return child_echo_off(); }));
    EXPECT_TRUE(
        morvik::test::wait_until([&] { return st->pty.program_output(pane).value_or("").ends_with(own_start); }));
    st->trackers.insert_tracker(pane);
    std::filesystem::create_directories(st->events_log.parent_path());
    tail = agents::open_event_tail(st->events_log);
  }
  // Read on the child's own terminal, as its standard input is.
  bool child_echo_off() const {
    const auto pid = st->pty.terminal_pid(pane);
    if (!pid) return false;
    std::error_code error;
    const auto tty = std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/fd/0", error);
    if (error) return false;
    const UniqueFd fd(::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios modes{};
    return fd.valid() && ::tcgetattr(fd.get(), &modes) == 0 && (modes.c_lflag & ECHO) == 0;
  }
  void hook(const std::string& line) {
    const auto space = line.find(' ');
    ASSERT_TRUE(agents::append_agent_event(st->events_log, line.substr(0, space), line.substr(space + 1)));
  }
  std::string typed() const { return morvik::read_whole_file(folder() / "typed").value_or(""); }
  bool wait_typed(const std::string& text) const {
    return morvik::test::wait_until([&] { return typed().find(text) != std::string::npos; });
  }
  void pass() {
    agent_watch_pass(*st, ui, tail, [this](std::string_view bytes, std::uint16_t, std::uint16_t) {
      rendered.emplace_back(bytes);
      return screen;
    });
  }
  void pass_on_rendered_screen() { agent_watch_pass(*st, ui, tail, &pty::texto_da_tela); }
  // The lines of Morvik's own shown in the pane, among its output.
  std::vector<std::string> notices_in_pane() const {
    std::vector<std::string> lines;
    for (const auto& payload : ui.payloads("pty-output")) {
      const auto text = payload["text"].get<std::string>();
      if (payload["pane"] == pane && text.find("[Morvik]") != std::string::npos) lines.push_back(text);
    }
    return lines;
  }
  void output_then_quiet(std::chrono::milliseconds quiet) {
    st->trackers.on_output(pane, agents::tracker_now_ms(clock));
    clock.advance(quiet);
  }
};

TEST(AgentWatch, HookLinesBecomeStatesAndOneNoticePerWait) {
  WatchWorld w;
  w.hook(w.pane + " waiting");
  w.hook(w.pane + " waiting");
  w.hook("unknown-pane waiting");
  w.pass();
  EXPECT_EQ(w.ui.states(w.pane), States{"waiting"});
  EXPECT_EQ(w.ui.notices(), std::vector<std::string>{"Claude Code / está esperando você"});
  EXPECT_TRUE(w.ui.states("unknown-pane").empty());

  w.hook(w.pane + " stop");
  w.hook(w.pane + " stop");
  w.pass();
  EXPECT_EQ(w.ui.states(w.pane), (States{"waiting", "idle"}));
  EXPECT_EQ(w.ui.notices().size(), 1u);
}

TEST(AgentWatch, TextsQueuedWhileStartingAreTypedOnceTheAgentIsReady) {
  WatchWorld w;
  ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, "first", true).value(), "queued");
  ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, "second", true).value(), "queued");
  w.hook(w.pane + " stop");
  w.pass();
  ASSERT_TRUE(w.wait_typed("second"));
  EXPECT_EQ(w.typed(), "first\nsecond\n");
  EXPECT_EQ(pane_send(*w.st, w.ui, w.pane, "third", false).value(), "sent");
}

TEST(AgentWatch, AStartUpQuestionHoldsTheQueueUntilItIsAnswered) {
  WatchWorld w;
  ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, "task", true).value(), "queued");
  w.screen = "Do you trust the files in this folder?\n 1. Yes, proceed";
  w.output_then_quiet(1499ms);
  w.pass();
  EXPECT_TRUE(w.rendered.empty());
  EXPECT_TRUE(w.ui.states(w.pane).empty());

  w.clock.advance(1ms);
  w.pass();
  EXPECT_EQ(w.rendered.size(), 1u);
  EXPECT_EQ(w.ui.states(w.pane), States{"waiting"});
  EXPECT_EQ(w.st->trackers.tracker_prompts().at(w.pane), "confiança");
  EXPECT_EQ(w.ui.notices().size(), 1u);
  w.hook(w.pane + " stop");  // ignored while the question holds the agent
  w.pass();
  EXPECT_EQ(w.ui.states(w.pane), States{"waiting"});

  ASSERT_TRUE(pty_write(*w.st, w.ui, w.pane, "1"));  // the user answers
  w.screen = "> ";
  w.output_then_quiet(1500ms);
  w.pass();
  EXPECT_EQ(w.ui.states(w.pane), (States{"waiting", "working", "idle"}));
  EXPECT_TRUE(w.wait_typed("task"));
  EXPECT_EQ(w.typed(), "1task\n");

  // Released agents are not looked at again: quiet only makes them idle.
  w.rendered.clear();
  w.screen = "Do you trust the files in this folder?";
  w.output_then_quiet(1500ms);
  w.pass();
  EXPECT_TRUE(w.rendered.empty());
  EXPECT_EQ(w.ui.states(w.pane).back(), "idle");
}

// A release of the agent that draws its box otherwise: the prompt still goes
// once the agent has been quiet long enough, and the pane says why it went
// unseen; a question on that screen still holds it.
TEST(AgentWatch, APromptForAnAgentWithAnUnrecognisedBoxGoesAfterTheQuietLimitAndThePaneSaysSo) {
  WatchWorld w;
  w.st->trackers.insert_tracker(w.pane, AgentKind::claude);
  ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, "plan it", true).value(), "queued");
  w.screen = "Do you trust the files in this folder?\n 1. Yes, proceed\n╭───╮\n│ > │\n╰───╯";
  w.output_then_quiet(60s);
  w.pass();
  EXPECT_EQ(w.ui.states(w.pane), States{"waiting"});
  ASSERT_TRUE(pty_write(*w.st, w.ui, w.pane, "1"));

  w.screen = "╭──────────────╮\n│ > │\n╰──────────────╯";
  w.output_then_quiet(19'999ms);
  w.pass();
  EXPECT_EQ(w.ui.states(w.pane), (States{"waiting", "working"}));
  EXPECT_TRUE(w.notices_in_pane().empty());

  w.clock.advance(1ms);
  w.pass();
  EXPECT_EQ(w.ui.states(w.pane), (States{"waiting", "working", "idle"}));
  ASSERT_TRUE(w.wait_typed("plan it"));
  EXPECT_EQ(w.typed(), "1plan it\n");
  const auto notices = w.notices_in_pane();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("a caixa de entrada não foi reconhecida; o prompt foi digitado após 20 s"),
            std::string::npos)
      << notices[0];
}

// A pane started again (resumed, or once its commands were allowed) shows
// its earlier output above the new agent's: neither the box drawn there nor
// any text of it says that the agent now loading has drawn anything. What
// the agent draws itself is judged as on a fresh pane: its box releases the
// prompt at once, anything else once the wait for an unrecognised box is
// over, and a title or a cleared screen holds it however long.
TEST(AgentWatch, ALoadingAgentOverAnEarlierRunsScreenIsJudgedByWhatItDrewItself) {
  const std::vector<std::pair<const char*, std::string>> earlier = {
      {"its input box", "earlier answer\r\n  ┃  Ask anything…\r\n  tab agents  ctrl+p commands\r\n"},
      {"only text", "earlier answer\r\nmore of it\r\n$ opencode\r\n"},
  };
  enum class Then { held, released_at_once, released_after_wait };
  struct Start {
    const char* name;
    std::string output;
    Then then;
  };
  const std::vector<Start> starts = {
      {"nothing", "", Then::held},
      {"a title only", "\x1b]0;OpenCode\a", Then::held},
      {"a cleared screen", "\x1b[?1049h\x1b[2J\x1b[H", Then::held},
      {"text of its own", "Loading plugins\r\n", Then::released_after_wait},
      {"its box", "\x1b]0;OpenCode\a  ┃  Ask anything…\r\n  tab agents  ctrl+p commands\r\n", Then::released_at_once},
  };
  for (const auto& [history_name, history] : earlier) {
    for (const auto& start : starts) {
      SCOPED_TRACE(std::string(history_name) + ", then " + start.name);
      WatchWorld w(history, start.output);
      w.st->trackers.insert_tracker(w.pane, AgentKind::opencode);
      ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, "plan it", true).value(), "queued");
      w.output_then_quiet(start.then == Then::released_at_once ? 1500ms : 29'999ms);
      w.pass_on_rendered_screen();
      if (start.then != Then::released_at_once) {
        EXPECT_TRUE(w.ui.states(w.pane).empty());
        w.clock.advance(start.then == Then::held ? 60s : 1ms);
        w.pass_on_rendered_screen();
      }
      if (start.then == Then::held) {
        EXPECT_TRUE(w.ui.states(w.pane).empty());
        EXPECT_EQ(w.st->trackers.tracker_state(w.pane), agents::AgentState::starting);
        EXPECT_TRUE(w.notices_in_pane().empty());
        continue;
      }
      // The prompt goes out on the typing thread, and once it is in the agent
      // may already read as working: the release itself is the first state.
      const auto states = w.ui.states(w.pane);
      ASSERT_FALSE(states.empty());
      EXPECT_EQ(states.front(), "idle");
      ASSERT_TRUE(w.wait_typed("plan it"));
      EXPECT_EQ(w.typed(), "plan it\n");
      const auto notices = w.notices_in_pane();
      if (start.then == Then::released_at_once) {
        EXPECT_TRUE(notices.empty());
      } else {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("o prompt foi digitado após 30 s"), std::string::npos) << notices[0];
      }
    }
  }
}

TEST(AgentWatch, ASharingOfAnotherProjectHoldsTheNotice) {
  WatchWorld w;
  const std::int64_t project = w.st->workspace.lock()->tabs.front().id;
  *w.st->sharing.lock() = estado::Compartilhamento{{}, project + 100};
  w.hook(w.pane + " waiting");
  w.pass();
  EXPECT_TRUE(w.ui.notices().empty());
  const auto held = (*w.st->sharing.lock())->avisos;
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].pane, w.pane);
  EXPECT_EQ(held[0].projeto, project);
  EXPECT_EQ(held[0].projeto_nome, "proj");
  EXPECT_EQ(held[0].agente, "Claude Code");

  *w.st->sharing.lock() = estado::Compartilhamento{{}, project};
  w.hook(w.pane + " stop");
  w.hook(w.pane + " waiting");
  w.pass();
  EXPECT_EQ(w.ui.notices().size(), 1u);
}

// The whole road with the fake Claude Code: its hooks go through the real
// executable's hook mode, the watch runs on its own thread, and its screens
// are rendered by the terminal emulator.
struct LiveAgent : test::PaneWorld {
  morvik::test::LanguageGuard pt{false};
  morvik::test::EnvGuard env;
  morvik::test::FakeAgents fakes;
  std::string pane;
  std::unique_ptr<AgentWatch> watch;

  explicit LiveAgent(AgentKind kind = AgentKind::claude) {
    env.set("XDG_CONFIG_HOME", data.path().string());
    pane = open_pane(kind);
    std::filesystem::create_directories(st->events_log.parent_path());
  }
  void start_watch(MissionsPass missions = {}) {
    struct Forward final : Ui {
      Ui& to;
      explicit Forward(Ui& ui) : to(ui) {}
      void emit(std::string_view e, std::string p) override { to.emit(e, std::move(p)); }
      void notify(std::string t, std::string b) override { to.notify(std::move(t), std::move(b)); }
    };
    watch = std::make_unique<AgentWatch>(st, std::make_shared<Forward>(ui), st->events_log, &pty::texto_da_tela,
                                         std::move(missions));
  }
  ~LiveAgent() {
    watch.reset();
    end_terminals();
  }
};

// A pass that throws is logged, and the next pass goes on: one fault must
// not leave the session's agents starting and its missions stopped.
TEST(AgentWatchLive, APassThatThrowsIsLoggedAndTheWatchGoesOn) {
  morvik::test::LogCapture log;
  LiveAgent w;
  w.st->trackers.insert_tracker(w.pane);
  std::atomic<int> passes{0};
  w.start_watch([&](estado::AppState&) {
    if (passes++ == 0) throw std::runtime_error("missão ilegível");
  });
  ASSERT_TRUE(morvik::test::wait_until([&] { return passes > 0; }));
  ASSERT_TRUE(agents::append_agent_event(w.st->events_log, w.pane, "waiting"));
  EXPECT_TRUE(morvik::test::wait_until([&] { return w.ui.states(w.pane) == States{"waiting"}; }));
  EXPECT_TRUE(log.has("app_lib::paineis: passo da vigia dos agentes interrompido por uma exceção: missão ilegível"));
}

TEST(AgentWatchLive, TextSentWhileTheAgentStartsReachesItOnceItIsQuiet) {
  LiveAgent w;
  w.fakes.scenario("claude", {"raw", "print claude (fake) ready", "read", "exit 0"});
  w.start_watch();
  ASSERT_TRUE(pty_spawn(*w.st, w.ui, w.pane, 100, 30));
  ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, "hello agent", true).value(), "queued");
  // The exit's agent state follows its pty-exit event, so wait for the state,
  // as long as an agent's output is waited for on a busy machine.
  ASSERT_TRUE(morvik::test::wait_until(
      [&] {
        const auto states = w.ui.states(w.pane);
        return !states.empty() && states.back() == "exited";
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(w.ui.payloads("pty-exit").size(), 1u);
  EXPECT_EQ(w.fakes.typed("claude"), std::vector<std::string>{"hello agent"});
  EXPECT_EQ(w.ui.states(w.pane), (States{"starting", "idle", "exited"}));
  EXPECT_EQ(pane_send(*w.st, w.ui, w.pane, "more", true).error().texto,
            "o agente foi encerrado; Enter no painel reabre");
}

// OpenCode resuming a session draws nothing for a long while and drops what
// is typed before its input box is there: quiet alone is not ready.
TEST(AgentWatchLive, AnAgentSilentWhileItLoadsGetsItsPromptOnceItsInputBoxShows) {
  LiveAgent w(AgentKind::opencode);
  w.fakes.scenario("opencode", {"raw", "quiet 3000", "read", "print got it", "idle"});
  w.start_watch();
  ASSERT_TRUE(pty_spawn(*w.st, w.ui, w.pane, 100, 30));
  ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, "olá, agente", true).value(), "queued");
  ASSERT_TRUE(w.wait_for_output(w.pane, "got it"));
  EXPECT_EQ(w.fakes.prompts("opencode"), std::vector<std::string>{"olá, agente"});
  const auto states = w.ui.states(w.pane);
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(States(states.begin(), states.begin() + 2), (States{"starting", "idle"}));
}

// Codex draws its composer seconds before it reads from it: the prompt goes
// once Codex says it takes input, not when it merely went quiet. A busy one
// can miss the Enter typed after it: the prompt stays in its box and gets
// another Enter once the agent is quiet, and no more once the box is empty.
TEST(AgentWatchLive, ACodexGetsItsPromptOnceItSaysItTakesInput) {
  for (const bool enter_missed : {false, true}) {
    SCOPED_TRACE(enter_missed ? "its first Enter missed" : "at once");
    LiveAgent w(AgentKind::codex);
    std::vector<std::string> steps = {"raw", "read", "print got it", "idle"};
    if (enter_missed) steps.insert(steps.begin() + 1, "lose-enter");
    w.fakes.scenario("codex", steps);
    w.start_watch();
    ASSERT_TRUE(pty_spawn(*w.st, w.ui, w.pane, 120, 30));
    ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, "corrija o teste", true).value(), "queued");
    ASSERT_TRUE(w.wait_for_output(w.pane, "got it"));
    constexpr std::uint64_t kLater = std::uint64_t{1} << 62;
    EXPECT_TRUE(morvik::test::wait_until([&] { return w.st->trackers.unsent_checks(kLater).empty(); }));
    EXPECT_EQ(w.fakes.prompts("codex"), std::vector<std::string>{"corrija o teste"});
    // Codex would have kept it in its box; the Enter after it must be ours.
    EXPECT_EQ(w.fakes.typed_before_ready("codex"), "");
  }
}

// A prompt typed into an agent that was ready long before (a later one, or
// the first into a resumed pane) can have its Enter missed as well: dropped,
// or read with the text by a busy agent that takes it as a new line. Once
// the agent is quiet with the prompt still in its box it gets another, also
// when it draws the text a while after it read it, long quiet already.
// A prompt of many lines, as a mission's request is: pasted, it shows in
// Claude Code's and Codex's box as their placeholder, not as its text.
std::string large_prompt() {
  std::string text = "corrija o teste que falha";
  for (int line = 1; line <= 6; ++line) {
    text += "\nlinha " + std::to_string(line) + ":";
    for (int word = 0; word < 20; ++word) text += " o pedido segue aqui";
  }
  return text;
}

TEST(AgentWatchLive, ALaterPromptWhoseEnterWasMissedGetsAnother) {
  struct Case {
    std::vector<std::string> miss;
    std::string sent;
    std::string submitted;
  };
  const Case cases[] = {{{"lose-enter"}, "e rode de novo", "e rode de novo"},
                        {{"lose-enter"}, large_prompt(), large_prompt()},
                        {{"quiet 6000"}, "e rode de novo", "e rode de novo\n"},
                        {{"draw-late 1000", "quiet 6000"}, "e rode de novo", "e rode de novo\n"}};
  for (const auto& [miss, sent, submitted] : cases) {
    for (const auto kind : {AgentKind::claude, AgentKind::codex}) {
      const std::string name(agent_kind_name(kind));
      SCOPED_TRACE(name + " " + miss.back() + (miss.size() > 1 ? " " + miss.front() : "") + " " +
                   std::to_string(sent.size()) + " bytes");
      LiveAgent w(kind);
      std::vector<std::string> steps = {"raw", "read", "print got it"};
      steps.insert(steps.end(), miss.begin(), miss.end());
      steps.insert(steps.end(), {"read", "print got that too", "idle"});
      w.fakes.scenario(name, steps);
      w.start_watch();
      ASSERT_TRUE(pty_spawn(*w.st, w.ui, w.pane, 120, 30));
      ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, "corrija o teste", true).value(), "queued");
      ASSERT_TRUE(w.wait_for_output(w.pane, "got it"));
      ASSERT_TRUE(
          morvik::test::wait_until([&] { return w.st->trackers.tracker_state(w.pane) == agents::AgentState::idle; }));
      ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, sent, true).value(), "sent");
      ASSERT_TRUE(w.wait_for_output(w.pane, "got that too"));
      EXPECT_EQ(w.fakes.prompts(name), (std::vector<std::string>{"corrija o teste", submitted}));
    }
  }
}

// A mission's request is the first prompt of a new session, pasted. Its
// Enter missed, the request shows in the box as the agent's placeholder and
// gets another; the session counts as given it, and worth resuming, only
// once the agent took it.
TEST(AgentWatchLive, APastedRequestWhoseEnterWasMissedIsTakenBeforeItCounts) {
  for (const auto kind : {AgentKind::claude, AgentKind::codex}) {
    const std::string name(agent_kind_name(kind));
    SCOPED_TRACE(name);
    LiveAgent w(kind);
    w.fakes.scenario(name, {"raw", "lose-enter", "read", "print got it", "idle"});
    w.start_watch();
    ASSERT_TRUE(pty_spawn(*w.st, w.ui, w.pane, 120, 30));
    ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, large_prompt(), true).value(), "queued");
    ASSERT_TRUE(w.wait_for_output(w.pane, "[Pasted "));
    ASSERT_TRUE(w.wait_for_output(w.pane, "got it"));
    EXPECT_EQ(w.fakes.prompts(name), std::vector<std::string>{large_prompt()});
    EXPECT_TRUE(morvik::test::wait_until([&] { return w.st->store.lock()->pane_request_taken(w.pane).value(); }));
  }
}

// Codex asks whether to trust a folder its configuration does not know: the
// prompt waits for the answer instead of being typed into the menu.
TEST(AgentWatchLive, CodexsTrustQuestionHoldsThePromptUntilAnswered) {
  LiveAgent w(AgentKind::codex);
  morvik::test::write_file(w.fakes.dir() / "codex-home/config.toml", "model = \"gpt-5\"\n");
  w.fakes.scenario("codex", {"raw", "read", "print got it", "idle"});
  w.start_watch();
  ASSERT_TRUE(pty_spawn(*w.st, w.ui, w.pane, 120, 30));
  ASSERT_EQ(pane_send(*w.st, w.ui, w.pane, "corrija o teste", true).value(), "queued");
  ASSERT_TRUE(morvik::test::wait_until([&] {
    const auto states = w.ui.states(w.pane);
    return !states.empty() && states.back() == "waiting";
  }));
  EXPECT_EQ(w.st->trackers.tracker_prompts().at(w.pane), "confiança");
  ASSERT_TRUE(pty_write(*w.st, w.ui, w.pane, "1"));
  ASSERT_TRUE(w.wait_for_output(w.pane, "got it"));
  EXPECT_EQ(w.fakes.prompts("codex"), std::vector<std::string>{"corrija o teste"});
  const auto states = w.ui.states(w.pane);
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(States(states.begin(), states.begin() + 4), (States{"starting", "waiting", "working", "idle"}));
}

TEST(AgentWatchLive, TheAgentsOwnHookMakesItWaitingWithOneNotice) {
  LiveAgent w;
  w.fakes.scenario("claude", {"raw", "print asking", "hook waiting", "idle"});
  w.start_watch();
  ASSERT_TRUE(pty_spawn(*w.st, w.ui, w.pane, 100, 30));
  ASSERT_TRUE(morvik::test::wait_until([&] { return !w.ui.notices().empty(); }));
  EXPECT_TRUE(
      morvik::test::wait_until([&] { return w.fakes.hooks("claude") == std::vector<std::string>{"waiting 0"}; }));
  EXPECT_EQ(w.ui.states(w.pane), (States{"starting", "waiting"}));
  EXPECT_EQ(w.ui.notices(), std::vector<std::string>{"Claude Code / está esperando você"});
}

TEST(AgentWatchLive, AfterShutdownTheNextStartResumesTheAgentsSession) {
  LiveAgent w;
  ASSERT_TRUE(pty_spawn(*w.st, w.ui, w.pane, 100, 30));
  ASSERT_TRUE(w.wait_for_output(w.pane, "claude (fake) ready"));
  const auto session = w.st->store.lock()->get_pane_session(w.pane).value().value().session;
  // The user's own prompt, which only Claude Code's file of the session keeps.
  const auto generation = w.st->pty.terminal_exists(w.pane);
  ASSERT_TRUE(generation);
  w.st->sequencer.enqueue(w.pane, *generation, pty::typing_steps("oi\r", w.st->pty.bracketed_paste(w.pane)));
  ASSERT_TRUE(morvik::test::wait_until(
      [&] { return agents::claude_session_has_prompt(w.fakes.dir() / "claude-home", w.folder(), session); }));
  shutdown_cleanup(*w.st);
  EXPECT_EQ(w.exits_told(), std::vector<std::string>{});

  w.restart();
  w.ui.clear();
  const auto answer = pty_spawn(*w.st, w.ui, w.pane, 100, 30);
  ASSERT_TRUE(answer) << answer.error().texto;
  EXPECT_NE(answer->history.find("claude (fake) ready"), std::string::npos);
  ASSERT_TRUE(morvik::test::wait_until([&] {
    const auto argv = w.fakes.argv("claude");
    return std::find(argv.begin(), argv.end(), "--resume") != argv.end();
  }));
  const auto argv = w.fakes.argv("claude");
  EXPECT_EQ(*(std::find(argv.begin(), argv.end(), "--resume") + 1), session);
  EXPECT_TRUE(w.st->resumed_panes.lock()->contains(w.pane));
}

}  // namespace
}  // namespace morvik::paineis
