#include "core/agents/tracker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "core/base/json.hpp"
#include "core/pty/tela.hpp"

namespace morvik::agents {
namespace {

using S = AgentState;
using Texts = std::vector<std::string>;
constexpr auto kNone = std::nullopt;

// Ways to bring a tracker to a state, at time 1000 unless said.
AgentTracker starting() { return {}; }
AgentTracker starting_with_output() {
  AgentTracker t;
  t.on_output(1000);
  return t;
}
AgentTracker ready_idle() {
  AgentTracker t = starting_with_output();
  t.on_hook_event(HookKind::stop);
  t.take_pending();
  return t;
}
AgentTracker ready_working() {
  AgentTracker t = ready_idle();
  t.on_output(1000);
  return t;
}
AgentTracker ready_waiting() {
  AgentTracker t = ready_idle();
  t.on_hook_event(HookKind::waiting);
  return t;
}
AgentTracker held_at_prompt() {
  AgentTracker t = starting_with_output();
  t.check_quiet(2500, {"confiança"});
  return t;
}
AgentTracker exited() {
  AgentTracker t = ready_working();
  t.mark_exited();
  return t;
}

using Event = std::function<std::optional<S>(AgentTracker&)>;
const Event output = [](AgentTracker& t) { return t.on_output(2000); };
const Event typing = [](AgentTracker& t) { return t.on_user_input("y", 2000); };
const Event focus_reply = [](AgentTracker& t) { return t.on_user_input("\x1b[I", 2000); };
const Event hook_stop = [](AgentTracker& t) { return t.on_hook_event(HookKind::stop); };
const Event hook_waiting = [](AgentTracker& t) { return t.on_hook_event(HookKind::waiting); };
const Event quiet_no_prompt = [](AgentTracker& t) { return t.check_quiet(2500, {}); };
const Event quiet_prompt = [](AgentTracker& t) { return t.check_quiet(2500, {"hooks"}); };
const Event terminal_end = [](AgentTracker& t) { return t.mark_exited(); };

TEST(AgentTracker, FollowsTheTransitionTable) {
  const struct {
    const char* name;
    std::function<AgentTracker()> from;
    Event event;
    std::optional<S> changed;
    S state;
  } cases[] = {
      {"starting: output keeps starting", starting, output, kNone, S::starting},
      {"starting: waiting hook", starting, hook_waiting, S::waiting, S::waiting},
      {"starting: stop hook without any output", starting, hook_stop, S::idle, S::idle},
      {"starting: quiet with a prompt", starting_with_output, quiet_prompt, S::waiting, S::waiting},
      {"starting: quiet without a prompt", starting_with_output, quiet_no_prompt, S::idle, S::idle},
      {"starting: quiet never applies before any output", starting, quiet_no_prompt, kNone, S::starting},
      {"starting: typing changes nothing", starting, typing, kNone, S::starting},
      {"working: output", ready_working, output, kNone, S::working},
      {"working: waiting hook", ready_working, hook_waiting, S::waiting, S::waiting},
      {"working: stop hook", ready_working, hook_stop, S::idle, S::idle},
      {"working, ready once: a prompt no longer holds", ready_working, quiet_prompt, S::idle, S::idle},
      {"waiting: output keeps waiting", ready_waiting, output, kNone, S::waiting},
      {"waiting: typing", ready_waiting, typing, S::working, S::working},
      {"waiting: a terminal reply is no typing", ready_waiting, focus_reply, kNone, S::waiting},
      {"waiting: stop hook", ready_waiting, hook_stop, S::idle, S::idle},
      {"waiting: waiting hook again", ready_waiting, hook_waiting, kNone, S::waiting},
      {"waiting: quiet does not apply", ready_waiting, quiet_no_prompt, kNone, S::waiting},
      {"idle: output", ready_idle, output, S::working, S::working},
      {"idle: typing keeps idle", ready_idle, typing, kNone, S::idle},
      {"idle: waiting hook", ready_idle, hook_waiting, S::waiting, S::waiting},
      {"idle: stop hook again", ready_idle, hook_stop, kNone, S::idle},
      {"held at a prompt: hooks ignored", held_at_prompt, hook_stop, kNone, S::waiting},
      {"held at a prompt: waiting hook ignored", held_at_prompt, hook_waiting, kNone, S::waiting},
      {"held at a prompt: typing", held_at_prompt, typing, S::working, S::working},
      {"any: terminal end", ready_waiting, terminal_end, S::exited, S::exited},
      {"starting: terminal end", starting, terminal_end, S::exited, S::exited},
      {"exited: output", exited, output, kNone, S::exited},
      {"exited: hooks", exited, hook_waiting, kNone, S::exited},
      {"exited: stop hook", exited, hook_stop, kNone, S::exited},
      {"exited: terminal end again", exited, terminal_end, kNone, S::exited},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTracker tracker = c.from();
    EXPECT_EQ(c.event(tracker), c.changed);
    EXPECT_EQ(tracker.state(), c.state);
  }
}

TEST(AgentTracker, QuietRuleStartsAtFifteenHundredMilliseconds) {
  const struct {
    const char* name;
    std::uint64_t last_output;
    std::uint64_t now;
    bool applies;
  } cases[] = {
      {"1499 ms", 10'000, 11'499, false},
      {"1500 ms", 10'000, 11'500, true},
      {"much later", 10'000, 90'000, true},
      {"clock went back", 10'000, 2'000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTracker tracker;
    tracker.on_output(c.last_output);
    EXPECT_EQ(tracker.needs_prompt_check(c.now), c.applies);
    EXPECT_EQ(tracker.check_quiet(c.now, {}), c.applies ? std::optional(S::idle) : kNone);
  }
}

// Codex draws its composer before it reads from it and says when it does;
// one that never says so is taken as ready after a long quiet.
TEST(AgentTracker, ACodexIsReadyOnceItReportsSo) {
  const std::string report = "\x1b]7501;state=idle:app=codex\x1b\\";
  const struct {
    const char* name;
    std::optional<AgentKind> kind;
    std::string last_output;
    std::uint64_t now;
    std::optional<S> changed;
  } cases[] = {
      {"Codex, composer only, quiet", AgentKind::codex, "\xe2\x80\xba Ask Codex to do anything", 11'500, kNone},
      {"Codex, composer only, long quiet", AgentKind::codex, "\xe2\x80\xba Ask Codex to do anything", 25'000, S::idle},
      {"Codex, report among its output", AgentKind::codex, "\x1b[2K" + report + "  model \xc2\xb7 /p", 11'500, S::idle},
      {"Codex, another state report", AgentKind::codex, "\x1b]7501;state=working:app=codex\x1b\\", 11'500, kNone},
      {"Claude Code reports nothing", AgentKind::claude, "\xe2\x9d\xaf", 11'500, S::idle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTracker tracker(c.kind);
    tracker.on_output(10'000, c.last_output);
    EXPECT_TRUE(tracker.needs_prompt_check(c.now));
    EXPECT_EQ(tracker.check_quiet(c.now, {}), c.changed);
  }

  // The report counts once seen, whatever is printed after it; a start-up
  // question is still a question before it.
  AgentTracker codex(AgentKind::codex);
  codex.on_output(10'000, report);
  codex.on_output(10'050, "\x1b]7501;state=working:app=codex\x1b\\");
  EXPECT_EQ(codex.check_quiet(11'550, {}), S::idle);
  AgentTracker asking(AgentKind::codex);
  asking.on_output(10'000, "Trust this folder?");
  EXPECT_EQ(asking.check_quiet(11'500, {"confiança"}), S::waiting);

  // A report split between reads of the terminal, wherever the cuts, counts;
  // pieces that together make another state do not.
  const std::string around = "\x1b[2K" + report + "  model";
  for (std::size_t cut = 1; cut < around.size(); ++cut) {
    SCOPED_TRACE(cut);
    AgentTracker split(AgentKind::codex);
    split.on_output(10'000, around.substr(0, cut));
    split.on_output(10'010, around.substr(cut));
    EXPECT_EQ(split.check_quiet(11'510, {}), S::idle);
  }
  AgentTracker bytewise(AgentKind::codex);
  for (const char byte : around) bytewise.on_output(10'000, std::string(1, byte));
  EXPECT_EQ(bytewise.check_quiet(11'500, {}), S::idle);
  AgentTracker working(AgentKind::codex);
  working.on_output(10'000, "\x1b]7501;state=");
  working.on_output(10'010, "working:app=codex\x1b\\");
  EXPECT_EQ(working.check_quiet(11'510, {}), kNone);
}

// An agent whose input box is not recognised (a release that draws it
// otherwise) is still taken as ready after a quiet long enough for a slow
// start, its own for each agent; a question on its screen still holds it.
TEST(AgentTracker, AnAgentWithoutARecognisedBoxIsReadyAfterItsKindsQuietLimit) {
  const QuietScreen no_box{std::nullopt, false};
  const QuietScreen box{std::nullopt, true};
  const QuietScreen question_no_box{"confiança", false};
  const struct {
    const char* name;
    AgentKind kind;
    QuietScreen screen;
    std::uint64_t quiet;
    std::optional<S> changed;
    std::optional<std::uint64_t> without_box;
  } cases[] = {
      {"Claude Code, box seen", AgentKind::claude, box, 1'500, S::idle, kNone},
      {"Claude Code, no box, short of its limit", AgentKind::claude, no_box, 19'999, kNone, kNone},
      {"Claude Code, no box, at its limit", AgentKind::claude, no_box, 20'000, S::idle, 20'000},
      {"Claude Code, a question and no box", AgentKind::claude, question_no_box, 90'000, S::waiting, kNone},
      {"OpenCode, silent while it resumes", AgentKind::opencode, no_box, 29'999, kNone, kNone},
      {"OpenCode, no box, at its limit", AgentKind::opencode, no_box, 30'000, S::idle, 30'000},
      {"Codex, no composer, at its limit", AgentKind::codex, no_box, 15'000, S::idle, 15'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTracker tracker(c.kind);
    EXPECT_EQ(tracker.queue_if_busy("task\r", 1000).kind, SendDecision::Kind::queued);
    tracker.on_output(10'000);
    EXPECT_TRUE(tracker.needs_prompt_check(10'000 + c.quiet));
    EXPECT_EQ(tracker.check_quiet(10'000 + c.quiet, c.screen), c.changed);
    EXPECT_EQ(tracker.ready_without_box_ms(), c.without_box);
    const bool released = c.changed == S::idle;
    EXPECT_EQ(tracker.take_pending(), released ? std::optional(Texts{"task\r"}) : kNone);
  }

  // Output restarts the quiet: an agent still drawing is not quiet.
  AgentTracker drawing(AgentKind::claude);
  drawing.on_output(10'000);
  EXPECT_EQ(drawing.check_quiet(25'000, no_box), kNone);
  drawing.on_output(25'000);
  EXPECT_EQ(drawing.check_quiet(40'000, no_box), kNone);
  EXPECT_EQ(drawing.check_quiet(45'000, no_box), S::idle);

  // But not the wait: a screen that never stays quiet that long (a tip that
  // changes every 5 s) is taken as ready once the limit has passed since it
  // first showed something at a quiet moment, as are the agent that says when
  // it takes input and never does.
  for (const auto kind : {AgentKind::claude, AgentKind::codex}) {
    SCOPED_TRACE(agent_kind_name(kind));
    const std::uint64_t limit = kind == AgentKind::claude ? 20'000 : 15'000;
    AgentTracker ticking(kind);
    ticking.queue_if_busy("task\r", 1000);
    std::optional<S> changed;
    std::uint64_t at = 10'000;
    for (; at < 60'000 && !changed; at += 5'000) {
      ticking.on_output(at);
      changed = ticking.check_quiet(at + 1'500, no_box);
    }
    EXPECT_EQ(changed, S::idle);
    EXPECT_EQ(at - 5'000 + 1'500, 11'500 + limit);
    EXPECT_EQ(ticking.ready_without_box_ms(), limit);
    EXPECT_EQ(ticking.take_pending(), std::optional(Texts{"task\r"}));
  }

  // Once released, the box no longer matters and nothing more is reported.
  AgentTracker ready(AgentKind::claude);
  ready.on_output(10'000);
  ready.check_quiet(11'500, box);
  ready.take_pending();
  ready.on_output(12'000);
  EXPECT_EQ(ready.check_quiet(13'500, no_box), S::idle);
  EXPECT_EQ(ready.ready_without_box_ms(), kNone);
}

// What an agent printed before it was first ready decides when its queued
// prompt goes: at once for its box; after its kind's limit for anything else
// it draws instead, a welcome banner in a rounded frame over a bare prompt
// too; never while a start-up question shows, nor while the screen shows
// nothing yet (a title set, a screen cleared: the agent still loads, and
// what is typed then is lost).
TEST(AgentTracker, TheScreenAnAgentDrewDecidesWhenItsFirstPromptGoes) {
  std::string rule;
  for (int i = 0; i < 40; ++i) rule += "─";
  const std::string banner =
      "╭" + rule + "╮\r\n│ Welcome to the agent" + std::string(18, ' ') + "│\r\n╰" + rule + "╯\r\n\r\n> ";
  const std::string title = "\x1b[?1049h\x1b[2J\x1b[H\x1b]0;OpenCode\x07";
  const std::string opencode_box = "  ┃  Ask anything…\r\n  ╹" + rule + "\r\n  tab agents  ctrl+p commands\r\n";
  const std::string trust_in_frame =
      "╭" + rule + "╮\r\n│ Do you trust the files in this folder? │\r\n│ ❯ 1. Yes, proceed │\r\n╰" + rule + "╯\r\n";
  const struct {
    const char* name;
    AgentKind kind;
    std::string printed;
    std::uint64_t quiet;
    std::optional<S> changed;
  } cases[] = {
      {"Claude Code, a banner and a bare prompt, short of its limit", AgentKind::claude, banner, 19'999, kNone},
      {"Claude Code, a banner and a bare prompt, at its limit", AgentKind::claude, banner, 20'000, S::idle},
      {"Codex, a banner and a bare prompt, at its limit", AgentKind::codex, banner, 15'000, S::idle},
      {"OpenCode, a banner and a bare prompt, at its limit", AgentKind::opencode, banner, 30'000, S::idle},
      {"Claude Code's trust question in a frame", AgentKind::claude, trust_in_frame, 90'000, S::waiting},
      {"OpenCode with only its title set", AgentKind::opencode, title, 120'000, kNone},
      {"Claude Code with only its screen cleared", AgentKind::claude, "\x1b[2J\x1b[H", 120'000, kNone},
      {"OpenCode's box after its title", AgentKind::opencode, title + opencode_box, 1'500, S::idle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTracker tracker(c.kind);
    EXPECT_EQ(tracker.queue_if_busy("task\r", 1000).kind, SendDecision::Kind::queued);
    tracker.on_output(10'000, c.printed);
    const auto screen = read_quiet_screen(c.kind, pty::texto_da_tela(c.printed, 80, 24));
    EXPECT_TRUE(tracker.needs_prompt_check(10'000 + c.quiet));
    EXPECT_EQ(tracker.check_quiet(10'000 + c.quiet, screen), c.changed);
    EXPECT_EQ(tracker.take_pending(), c.changed == S::idle ? std::optional(Texts{"task\r"}) : kNone);
  }
}

TEST(AgentTracker, ReleasesQueuedTextsOnceInOrder) {
  AgentTracker tracker;
  EXPECT_EQ(tracker.queue_if_busy("one\r", 500).kind, SendDecision::Kind::queued);
  EXPECT_EQ(tracker.queue_if_busy("two", 500).kind, SendDecision::Kind::queued);
  EXPECT_EQ(tracker.take_pending(), kNone);  // still starting

  tracker.on_output(1000);
  EXPECT_EQ(tracker.check_quiet(2500, {}), S::idle);
  EXPECT_EQ(tracker.take_pending(), (Texts{"one\r", "two"}));
  EXPECT_TRUE(tracker.ready_once());
  EXPECT_TRUE(tracker.pending().empty());
  EXPECT_EQ(tracker.take_pending(), kNone);

  // Once ready, texts go out at once, and a start-up prompt no longer holds the agent.
  EXPECT_EQ(tracker.queue_if_busy("three", 2600), (SendDecision{SendDecision::Kind::send, "three"}));
  tracker.on_output(3000);
  EXPECT_FALSE(tracker.needs_prompt_check(9000));
  EXPECT_EQ(tracker.check_quiet(9000, {"confiança"}), S::idle);
  EXPECT_EQ(tracker.held_prompt(), kNone);
  EXPECT_EQ(tracker.queue_if_busy("four", 9000).kind, SendDecision::Kind::send);

  tracker.mark_exited();
  EXPECT_EQ(tracker.queue_if_busy("five", 9000), (SendDecision{SendDecision::Kind::refused, ""}));
}

// The last text typed to be submitted, at the first ready or into an agent
// ready long since, is looked for in the box once the agent was quiet after
// it, gets at most two more Enters, and is no longer looked for once the
// agent or the user did anything with the pane.
TEST(AgentTracker, ASubmittedPromptIsLookedForInTheBoxUntilTheAgentTakesIt) {
  const struct {
    const char* name;
    std::uint64_t typed_at;  // the last activity: the typing, or the box redrawn with it
    std::function<AgentTracker(std::uint64_t)> type;
  } typings[] = {
      {"released at the first ready", 3000,
       [](std::uint64_t at) {
         AgentTracker tracker;
         tracker.queue_if_busy("one\r", 500);
         tracker.queue_if_busy("two\r", 500);
         tracker.on_output(1000);
         tracker.check_quiet(2500, {});
         tracker.take_pending();
         tracker.on_output(at);
         return tracker;
       }},
      {"sent to an agent idle for long", 60'000,
       [](std::uint64_t at) {
         AgentTracker tracker = ready_idle();
         EXPECT_EQ(tracker.queue_if_busy("two\r", at).kind, SendDecision::Kind::send);
         return tracker;
       }},
      {"sent after an earlier one had its Enters", 20'000,
       [](std::uint64_t at) {
         AgentTracker tracker = ready_idle();
         tracker.queue_if_busy("one\r", 1000);
         tracker.enter_again(4000, BoxLook::left);
         tracker.enter_again(7000, BoxLook::left);
         tracker.queue_if_busy("two\r", at);
         return tracker;
       }},
  };
  const std::pair<const char*, std::function<void(AgentTracker&, std::uint64_t)>> ends[] = {
      {"the box no longer holds it",
       [](AgentTracker& t, std::uint64_t at) { EXPECT_FALSE(t.enter_again(at + kUnsentQuietMs, BoxLook::gone)); }},
      {"the user typed", [](AgentTracker& t, std::uint64_t at) { t.on_user_input("x", at + 1000); }},
      {"a hook said the turn ended", [](AgentTracker& t, std::uint64_t) { t.on_hook_event(HookKind::stop); }},
      {"the agent ended", [](AgentTracker& t, std::uint64_t) { t.mark_exited(); }},
  };
  for (const auto& typing : typings) {
    SCOPED_TRACE(typing.name);
    const auto at = typing.typed_at;
    auto left = typing.type(at);
    EXPECT_EQ(left.unsent_check(at + kUnsentQuietMs - 1), kNone) << "not quiet long enough";
    EXPECT_EQ(left.unsent_check(at + kUnsentQuietMs), "two\r");
    EXPECT_TRUE(left.enter_again(at + 3000, BoxLook::left));
    EXPECT_EQ(left.unsent_check(at + 5000), kNone) << "the quiet starts over after an Enter";
    EXPECT_TRUE(left.enter_again(at + 6000, BoxLook::left));
    EXPECT_EQ(left.unsent_check(at + 20'000), "two\r") << "looked for after its last Enter too";
    EXPECT_FALSE(left.enter_again(at + 20'000, BoxLook::left)) << "two Enters at most";
    EXPECT_EQ(left.unsent_check(at + 40'000), kNone);

    auto unseen = typing.type(at);
    EXPECT_FALSE(unseen.enter_again(at + 3000, BoxLook::unseen));
    EXPECT_EQ(unseen.unsent_check(at + 5999), kNone) << "looked for again as long a quiet later";
    EXPECT_EQ(unseen.unsent_check(at + 6000), "two\r");

    for (const auto& [name, end] : ends) {
      SCOPED_TRACE(name);
      auto tracker = typing.type(at);
      end(tracker, at);
      EXPECT_EQ(tracker.unsent_check(at + 30'000), kNone);
    }

    auto terminal_answer = typing.type(at);
    terminal_answer.on_user_input("\x1b[I", at + 1000);
    EXPECT_EQ(terminal_answer.unsent_check(at + 4000), "two\r") << "a focus report is no typing";
  }

  EXPECT_EQ(ready_idle().unsent_check(30'000), kNone) << "nothing was typed";
  auto draft = ready_idle();
  draft.queue_if_busy("a draft", 2000);
  EXPECT_EQ(draft.unsent_check(30'000), kNone) << "a text not submitted stays in the box";
}

// Whether the agent was given what it was typed: only what shows it took the
// text counts, and each taking is told once.
TEST(AgentTracker, TellsOnceThatASubmittedTextWasTaken) {
  const struct {
    const char* name;
    std::function<void(AgentTracker&)> then;
    bool taken;
  } cases[] = {
      {"nothing yet", [](AgentTracker&) {}, false},
      {"the box no longer holds it", [](AgentTracker& t) { t.enter_again(1000 + kUnsentQuietMs, BoxLook::gone); },
       true},
      {"still in the box", [](AgentTracker& t) { t.enter_again(1000 + kUnsentQuietMs, BoxLook::left); }, false},
      {"no box on the screen", [](AgentTracker& t) { t.enter_again(1000 + kUnsentQuietMs, BoxLook::unseen); }, false},
      {"gone from the box after its last Enter",
       [](AgentTracker& t) {
         t.enter_again(4000, BoxLook::left);
         t.enter_again(7000, BoxLook::left);
         t.enter_again(10'000, BoxLook::gone);
       },
       true},
      {"kept in the box after its Enters",
       [](AgentTracker& t) {
         t.enter_again(4000, BoxLook::left);
         t.enter_again(7000, BoxLook::left);
         t.enter_again(10'000, BoxLook::left);
         t.enter_again(13'000, BoxLook::gone);
       },
       false},
      {"a hook said the turn ended", [](AgentTracker& t) { t.on_hook_event(HookKind::stop); }, true},
      {"a hook said it asks", [](AgentTracker& t) { t.on_hook_event(HookKind::waiting); }, true},
      {"the agent ended", [](AgentTracker& t) { t.mark_exited(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentTracker tracker = ready_idle();
    ASSERT_EQ(tracker.queue_if_busy("the request\r", 1000).kind, SendDecision::Kind::send);
    c.then(tracker);
    EXPECT_EQ(tracker.take_text_taken(), c.taken);
    EXPECT_FALSE(tracker.take_text_taken()) << "told once";
  }
  AgentTracker nothing_typed = ready_idle();
  nothing_typed.on_hook_event(HookKind::stop);
  EXPECT_FALSE(nothing_typed.take_text_taken()) << "a turn with nothing typed gave it nothing";

  TrackerMap map;
  map.insert_tracker("a");
  map.insert_tracker("b");
  for (const auto* pane : {"a", "b"}) {
    (void)map.on_output(pane, 100);
    (void)map.apply_quiet(100 + kQuietMs, {{pane, {}}});
    (void)map.queue_if_busy(pane, "go\r", 2000);
  }
  (void)map.apply_hook_event("b", HookKind::stop);
  EXPECT_EQ(map.take_texts_taken(), std::vector<std::string>{"b"});
  EXPECT_EQ(map.take_texts_taken(), std::vector<std::string>{});
}

TEST(AgentTracker, ReleasesAnEmptyQueueToo) {
  AgentTracker tracker;
  tracker.on_hook_event(HookKind::waiting);
  EXPECT_EQ(tracker.take_pending(), Texts{});
  EXPECT_TRUE(tracker.ready_once());
}

TEST(AgentTracker, HoldsTextsWhileAStartUpPromptShows) {
  AgentTracker tracker;
  tracker.on_output(1000);
  EXPECT_TRUE(tracker.needs_prompt_check(2500));
  EXPECT_EQ(tracker.check_quiet(2500, {"confiança"}), S::waiting);
  EXPECT_EQ(tracker.held_prompt(), "confiança");
  EXPECT_EQ(tracker.take_pending(), kNone);
  EXPECT_EQ(tracker.queue_if_busy("task\r", 1000).kind, SendDecision::Kind::queued);
  EXPECT_EQ(tracker.on_hook_event(HookKind::stop), kNone);

  // The user answers; the prompt is still there at the next quiet check...
  EXPECT_EQ(tracker.on_user_input("1", 3000), S::working);
  EXPECT_EQ(tracker.take_pending(), kNone);  // the prompt still holds until a check clears it
  tracker.on_output(3100);
  EXPECT_EQ(tracker.check_quiet(4600, {"confiança"}), S::waiting);
  // ...and gone at the one after.
  tracker.on_user_input("\r", 5000);
  tracker.on_output(5000);
  EXPECT_EQ(tracker.check_quiet(6500, {}), S::idle);
  EXPECT_EQ(tracker.held_prompt(), kNone);
  EXPECT_EQ(tracker.take_pending(), Texts{"task\r"});
}

// Only the agent's own end-of-turn report ends a turn; what it prints after
// it does not start another, what it is given does.
TEST(AgentTracker, KnowsWhetherTheAgentEndedItsTurn) {
  struct Case {
    const char* name;
    std::function<AgentTracker()> make;
    bool ended;
  };
  const std::vector<Case> cases = {
      {"the stop hook", ready_idle, true},
      {"a redraw after the stop hook", ready_working, true},
      {"quiet, no hook",
       [] {
         auto t = starting_with_output();
         t.check_quiet(2500, {});
         return t;
       },
       false},
      {"the waiting hook", ready_waiting, false},
      {"typing after the stop hook",
       [] {
         auto t = ready_idle();
         t.on_user_input("y", 2000);
         return t;
       },
       false},
      {"a terminal reply after the stop hook",
       [] {
         auto t = ready_idle();
         t.on_user_input("\x1b[I", 2000);
         return t;
       },
       true},
      {"a text sent after the stop hook",
       [] {
         auto t = ready_idle();
         t.queue_if_busy("write the result\r", 2000);
         return t;
       },
       false},
      {"the queued prompt released by the stop hook",
       [] {
         auto t = starting_with_output();
         t.queue_if_busy("the task\r", 1000);
         t.on_hook_event(HookKind::stop);
         t.take_pending();
         return t;
       },
       false},
      {"the terminal ended", exited, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.make().turn_ended(), c.ended) << c.name;
}

TEST(TrackerMap, AnswersForUnknownPanesAndDropsReplacedQueues) {
  TrackerMap map;
  EXPECT_EQ(map.queue_if_busy("none", "hi", 1), (SendDecision{SendDecision::Kind::send, "hi"}));
  EXPECT_EQ(map.on_output("none", 1), kNone);
  EXPECT_EQ(map.apply_hook_event("none", HookKind::stop), std::nullopt);

  map.insert_tracker("p");
  EXPECT_EQ(map.queue_if_busy("p", "old", 1).kind, SendDecision::Kind::queued);
  map.insert_tracker("p");  // a new launch
  const auto update = map.apply_hook_event("p", HookKind::stop);
  ASSERT_TRUE(update);
  EXPECT_EQ(*update, (TrackerUpdate{"p", S::idle, {}, {}}));
}

TEST(TrackerMap, SendCountsTheInputBeforeDeciding) {
  TrackerMap map;
  map.insert_tracker("p");
  map.apply_hook_event("p", HookKind::waiting);
  const auto sent = map.on_send("p", "fix it\r", "fix it\r", 100);
  EXPECT_EQ(sent.changed, S::working);
  EXPECT_EQ(sent.decision, (SendDecision{SendDecision::Kind::send, "fix it\r"}));
  // The user's typing ends the look for an earlier text; the sent one is
  // looked for, and so is the program's own that follows it.
  using Checks = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(map.unsent_checks(100 + kUnsentQuietMs), (Checks{{"p", "fix it\r"}}));
  EXPECT_EQ(map.queue_if_busy("p", "and the test\r", 200).kind, SendDecision::Kind::send);
  EXPECT_EQ(map.unsent_checks(100 + kUnsentQuietMs), Checks{});
  EXPECT_EQ(map.unsent_checks(200 + kUnsentQuietMs), (Checks{{"p", "and the test\r"}}));
}

TEST(TrackerMap, QuietPassReleasesOnlyPanesItLookedAtAndSettlesReleasedOnes) {
  TrackerMap map;
  for (const char* pane : {"a", "b", "c", "d"}) {
    map.insert_tracker(pane);
    map.queue_if_busy(pane, std::string("for ") + pane, 500);
    map.on_output(pane, 1000);
  }
  map.on_output("d", 2000);  // quiet only 500 ms at the pass
  // "e" was released before and works again; its screen is no longer looked at.
  map.insert_tracker("e");
  map.apply_hook_event("e", HookKind::stop);
  map.on_output("e", 1000);
  EXPECT_EQ(map.panes_needing_prompt_check(2500), (Texts{"a", "b", "c"}));

  // "c" became quiet too but the pass did not look at its screen.
  const auto updates = map.apply_quiet(2500, {{"a", {}}, {"b", {"atualização"}}, {"d", {}}});
  EXPECT_EQ(updates, (std::vector<TrackerUpdate>{
                         {"a", S::idle, {"for a"}, {}}, {"b", S::waiting, {}, {}}, {"e", S::idle, {}, {}}}));
  EXPECT_EQ(map.tracker_states(),
            (std::map<std::string, S>{
                {"a", S::idle}, {"b", S::waiting}, {"c", S::starting}, {"d", S::starting}, {"e", S::idle}}));
  EXPECT_EQ(map.tracker_prompts(), (std::map<std::string, std::string>{{"b", "atualização"}}));

  EXPECT_EQ(map.mark_exited("a"), S::exited);
  EXPECT_EQ(map.tracker_state("a"), S::exited);
  map.remove_tracker("b");
  EXPECT_EQ(map.tracker_state("b"), kNone);
  map.clear_trackers();
  EXPECT_TRUE(map.tracker_states().empty());
}

// OpenCode tells no turn's end but by its screen: starved of the processor it
// can draw nothing for seconds mid-turn, and is idle only once its screen no
// longer says it works. An agent that tells its turn's end goes by quiet.
TEST(TrackerMap, AQuietOpenCodeStillAtItsTurnStaysWorking) {
  TrackerMap map;
  map.insert_tracker("o", AgentKind::opencode);
  map.insert_tracker("c", AgentKind::claude);
  for (const char* pane : {"o", "c"}) map.on_output(pane, 1000);
  map.apply_quiet(2500, {{"o", {}}, {"c", {}}});
  for (const char* pane : {"o", "c"}) map.on_output(pane, 3000);
  EXPECT_EQ(map.tracker_states(), (std::map<std::string, S>{{"o", S::working}, {"c", S::working}}));

  EXPECT_EQ(map.panes_needing_prompt_check(4600), (Texts{"o"}));
  const QuietScreen at_work{.prompt = std::nullopt, .input_box = true, .drawn = true, .at_work = true};
  EXPECT_EQ(map.apply_quiet(4600, {{"o", at_work}}), (std::vector<TrackerUpdate>{{"c", S::idle, {}, {}}}));
  EXPECT_EQ(map.apply_quiet(9000, {{"o", at_work}}), std::vector<TrackerUpdate>{});
  EXPECT_EQ(map.tracker_state("o"), S::working);
  EXPECT_EQ(map.apply_quiet(9250, {{"o", {}}}), (std::vector<TrackerUpdate>{{"o", S::idle, {}, {}}}));
  EXPECT_TRUE(map.panes_needing_prompt_check(9500).empty());
}

TEST(TrackerMap, AQuietPassReleasingWithoutTheBoxSaysAfterHowLong) {
  TrackerMap map;
  for (const char* pane : {"old-box", "asking", "new-box"}) {
    map.insert_tracker(pane, AgentKind::claude);
    map.queue_if_busy(pane, std::string("for ") + pane, 500);
    map.on_output(pane, 1000);
  }
  const std::vector<std::pair<std::string, QuietScreen>> screens{
      {"old-box", {std::nullopt, false}}, {"asking", {"hooks", false}}, {"new-box", {std::nullopt, true}}};
  EXPECT_EQ(map.apply_quiet(20'999, screens),
            (std::vector<TrackerUpdate>{{"asking", S::waiting, {}, {}}, {"new-box", S::idle, {"for new-box"}, {}}}));
  EXPECT_EQ(map.apply_quiet(21'000, screens),
            (std::vector<TrackerUpdate>{{"old-box", S::idle, {"for old-box"}, 20'000}}));
  EXPECT_EQ(map.tracker_prompts(), (std::map<std::string, std::string>{{"asking", "hooks"}}));
}

TEST(AgentState, JsonFormIsTheLowerCaseWord) {
  EXPECT_EQ(json::to_text(std::vector<S>{S::starting, S::working, S::waiting, S::idle, S::exited}),
            R"(["starting","working","waiting","idle","exited"])");
  EXPECT_EQ(agent_state_name(S::idle), "idle");
}

TEST(TrackerNow, ReadsTheInjectedClockAndNeverGoesBelowZero) {
  ManualClock clock(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123)));
  EXPECT_EQ(tracker_now_ms(clock), 1'700'000'000'123u);
  clock.set(std::chrono::system_clock::time_point(std::chrono::milliseconds(-5)));
  EXPECT_EQ(tracker_now_ms(clock), 0u);
}

}  // namespace
}  // namespace morvik::agents
