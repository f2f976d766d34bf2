/*
 * Runs the supervisor pass against a test world and checks what it leaves in the mission, the
 * trackers and the panes. A test first brings a task to the wanted state by feeding mission events
 * by hand, then moves the pane's tracker through output, quiet, hook events or user input, and
 * then calls the pass. The pass reads tracker state and worktree files anew each time, so whatever
 * a test sets up must be in place before the tick that should notice it. Time is passed in or
 * moved by hand, except in the Codex test, which compares against the system clock.
 */
#include "desktop/missoes/motor/supervisor.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include <fmt/format.h>

#include "core/base/clock.hpp"
#include "core/maestro/mission_rules.hpp"
#include "desktop/estado/sessoes.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "desktop/paineis/lancamento.hpp"
#include "tests/support/env.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes {
namespace {

using agents::AgentState;
using maestro::TaskState;
using test::MissionWorld;

// The pass keeps its own wording in an unnamed namespace, so the text is repeated here; rewording
// a notice there has to be followed here.
constexpr std::string_view kConfirmation = "o agente pediu uma confirmação antes do pedido — responda no terminal";
constexpr std::string_view kNoResult = "o agente parou sem o resultado";

// A rollout header's start, as Codex writes it ("2025-03-07T14:05:09.123Z").
std::string rollout_time(std::chrono::system_clock::time_point at) {
  // Splitting the milliseconds keeps the fraction that strftime cannot print: a count ending in
  // 309045 gives whole seconds ending in 309 and the suffix ".045", zero-padded to three digits.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  const std::time_t seconds = ms / 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return fmt::format("{}.{:03}Z", text, ms % 1000);
}

// A mission whose task 1 works in pane "p1", with the pane's agent tracked.
struct WorkingTask : MissionWorld {
  // The notices follow the interface language, so Portuguese is fixed for the whole life of the
  // fixture.
  morvik::test::LanguageGuard pt{false};
  std::int64_t id = 0;
  // Tracker time in milliseconds. It moves only when a test moves it, so quiet periods need no
  // real waiting.
  std::uint64_t now = 1'000'000;

  WorkingTask() {
    id = add_mission();
    const auto worktree = add_task_worktree(id, 1);
    change(id, [&](estado::OpenMission& m) {
      // Each event builds on the state left by the one before: the plan brings the task, execution
      // starts it, and the agent's start makes it trabalhando. The returned effects are dropped,
      // so no real agent is launched.
      maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{test::planned(1, "um")}});
      maestro::run_mission_event(m.mission, maestro::ev::start_execution{});
      maestro::run_mission_event(m.mission, maestro::ev::agent_started{1});
      // The scan skips a task that lacks either a pane or a worktree, so both are set by hand.
      m.tarefas_vivas[1].painel = "p1";
      m.tarefas_vivas[1].worktree = worktree.string();
    });
    st().trackers.insert_tracker("p1");
  }
  // The agent went quiet showing a start-up question, or showing nothing.
  void quiet(std::optional<std::string> prompt) {
    (void)st().trackers.on_output("p1", now);
    // The tracker measures quiet from the last output, so the full kQuietMs has to pass after it.
    // The tracker then reads as waiting when a prompt is given and as idle when none is.
    now += agents::kQuietMs;
    (void)st().trackers.apply_quiet(now, {{"p1", {std::move(prompt)}}});
  }
  void tick() { watch_missions_tick(st(), mission_callbacks(handle())); }
  const maestro::Task& task() { return *maestro::mission_task(st().open_missions.lock()->missions.at(id).mission, 1); }
  std::size_t changes() {
    // The payloads pile up over the passes, so a test expects the same total again when a pass
    // reports nothing.
    std::size_t n = 0;
    for (const auto& p : ui().payloads("mission-changed")) n += p["id"] == id ? 1 : 0;
    return n;
  }
};

TEST(WatchMissionsTick, AQuestionOnScreenWhileWaitingShowsAsTheTasksReasonUntilItWorksAgain) {
  WorkingTask w;
  w.quiet("trust");
  ASSERT_EQ(w.st().trackers.tracker_state("p1"), AgentState::waiting);
  w.tick();
  EXPECT_EQ(w.task().estado, TaskState::esperando_voce);
  EXPECT_EQ(w.task().motivo, std::string(kConfirmation));
  EXPECT_EQ(w.changes(), 1u) << "one report for the mission's changes in one pass";
  w.tick();
  EXPECT_EQ(w.changes(), 1u) << "nothing new, nothing reported";

  {
    // The reason is worked out again on each pass, so a change of language replaces the stored
    // text though the task's state stays the same.
    morvik::test::LanguageGuard en{true};
    w.tick();
    EXPECT_EQ(w.task().motivo, "the agent asked for a confirmation before the request — answer in the terminal");
  }
  // The stored reason is still the English one while the language is Portuguese again. It is
  // cleared because the pass knows its own notices in both languages.
  ASSERT_TRUE(w.st().trackers.on_user_input("p1", "y", w.now));
  w.tick();
  EXPECT_EQ(w.task().estado, TaskState::trabalhando);
  EXPECT_EQ(w.task().motivo, std::nullopt);
}

TEST(WatchMissionsTick, OnlyAWorkingOrWaitingAgentMovesTheTask) {
  WorkingTask w;
  // This text matches none of the pass's own notices, so it counts as someone else's reason.
  w.change(w.id, [](estado::OpenMission& m) { maestro::mission_task(m.mission, 1)->motivo = "outro motivo"; });
  w.quiet(std::nullopt);
  ASSERT_EQ(w.st().trackers.tracker_state("p1"), AgentState::idle);
  w.tick();
  EXPECT_EQ(w.task().estado, TaskState::trabalhando) << "an idle agent changes nothing";
  // The hook makes the agent wait without a prompt on its screen, so the pass has no notice of its
  // own to put in place of the reason.
  ASSERT_TRUE(w.st().trackers.apply_hook_event("p1", agents::HookKind::waiting));
  w.tick();
  EXPECT_EQ(w.task().estado, TaskState::esperando_voce);
  EXPECT_EQ(w.task().motivo, "outro motivo") << "a reason of another kind is never touched";
}

// An agent that said it ended its turn, with no result file written, leaves
// its task waiting for the user, saying why, until it is given something
// again; what it prints meanwhile changes nothing.
TEST(WatchMissionsTick, ATurnEndedWithoutTheResultLeavesTheTaskWaitingForTheUser) {
  WorkingTask w;
  w.quiet(std::nullopt);
  // The stop hook is what marks the turn as ended; a quiet screen alone leaves the agent idle and
  // the task where it was.
  ASSERT_TRUE(w.st().trackers.apply_hook_event("p1", agents::HookKind::stop));
  w.tick();
  EXPECT_EQ(w.task().estado, TaskState::esperando_voce);
  EXPECT_EQ(w.task().motivo, std::string(kNoResult));
  EXPECT_EQ(w.changes(), 1u);

  // The tracker now says working, yet the ended turn is still on record and outweighs it in the
  // pass.
  ASSERT_EQ(w.st().trackers.on_output("p1", w.now + 10), AgentState::working);
  w.tick();
  EXPECT_EQ(w.task().estado, TaskState::esperando_voce) << "a redraw is no new turn";
  EXPECT_EQ(w.changes(), 1u);

  (void)w.st().trackers.on_user_input("p1", "escreva o resultado\r", w.now + 20);
  // The submitted input, with its carriage return, cleared the ended turn, so the tracker's
  // working state counts again.
  w.tick();
  EXPECT_EQ(w.task().estado, TaskState::trabalhando);
  EXPECT_EQ(w.task().motivo, std::nullopt);

  // Half-written JSON is enough here: the pass checks that the file is present, not that it
  // parses, before it decides a result is missing.
  morvik::test::write_file(
      std::filesystem::path(*w.st().open_missions.lock()->missions.at(w.id).tarefas_vivas[1].worktree) /
          ".morvik/tarefa.json",
      "{");
  ASSERT_TRUE(w.st().trackers.apply_hook_event("p1", agents::HookKind::stop));
  w.tick();
  EXPECT_EQ(w.task().estado, TaskState::trabalhando) << "a result being written is read, not taken as missing";
}

// An author notice waits for an agent that can take it: not while it starts,
// nor while it asks the user something, nor while the user's typing in its
// pane is fresh (30 s, 5 s once submitted), nor without a terminal; the first
// pass after that types it into the pane and records it as delivered.
TEST(WatchMissionsTick, ANoticeWaitsForAnAgentThatCanTakeIt) {
  using namespace std::chrono_literals;
  struct World : MissionWorld {
    morvik::test::LanguageGuard pt{false};
    std::int64_t id = 0;

    explicit World(ManualClock& clock) : MissionWorld(clock) {
      id = add_mission();
      const auto worktree = add_task_worktree(id, 1);
      change(id, [&](estado::OpenMission& m) {
        maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{test::planned(1, "um")}});
        maestro::run_mission_event(m.mission, maestro::ev::start_execution{});
        maestro::run_mission_event(m.mission, maestro::ev::agent_started{1});
        maestro::run_mission_event(m.mission, maestro::ev::author_notice{"use a API nova", 1});
        m.tarefas_vivas[1].painel = "p1";
        m.tarefas_vivas[1].worktree = worktree.string();
      });
      st().trackers.insert_tracker("p1");
    }
    std::uint64_t ms() { return agents::tracker_now_ms(st().clock); }
    // The terminal runs cat, so whatever the pass types into the pane shows up in its output.
    void terminal() { ASSERT_TRUE(panes.run_in("p1", {"cat"})); }
    // At its input box, done with its start.
    void ready() {
      (void)st().trackers.on_output("p1", ms());
      (void)st().trackers.apply_quiet(ms() + agents::kQuietMs, {{"p1", {std::nullopt}}});
      ASSERT_EQ(st().trackers.tracker_state("p1"), AgentState::idle);
    }
    std::size_t pending() {
      return maestro::pending_notices_for_task(st().open_missions.lock()->missions.at(id).mission, 1).size();
    }
    TaskState task_state() { return maestro::mission_task(held(id).mission, 1)->estado; }
  };
  // The agent at its input box, and the user's typing in its pane `ago`.
  const auto typed = [](bool submitted, std::chrono::seconds ago) {
    // Captured by value, since the closure is stored in the case table and runs after this call
    // has returned.
    return [=](World& w, ManualClock& clock) {
      w.terminal();
      w.ready();
      estado::record_user_input(w.st(), "p1", submitted);
      // The input is recorded before the clock moves, so it is exactly `ago` old at the first
      // pass. The releases add one second: 29 + 1 reaches the 30 s limit, and 4 + 1 the 5 s one.
      clock.advance(ago);
    };
  };
  const struct {
    const char* name;
    std::function<void(World&, ManualClock&)> hold, release;
  } cases[] = {
      {"the agent is starting", [](World& w, ManualClock&) { w.terminal(); },
       [](World& w, ManualClock&) { w.ready(); }},
      {"the agent asks the user something",
       [](World& w, ManualClock&) {
         w.terminal();
         w.ready();
         // While this holds, the pass also moves the task to esperando_voce, and notices are
         // gathered just for tasks that are trabalhando. After the answer, the same pass sets the
         // task working before it gathers notices, so one tick is enough to deliver.
         ASSERT_TRUE(w.st().trackers.apply_hook_event("p1", agents::HookKind::waiting));
       },
       [](World& w, ManualClock&) { ASSERT_TRUE(w.st().trackers.on_user_input("p1", "y", w.ms())); }},
      {"the user typed 29 s ago", typed(false, 29s), [](World&, ManualClock& clock) { clock.advance(1s); }},
      {"the user submitted 4 s ago", typed(true, 4s), [](World&, ManualClock& clock) { clock.advance(1s); }},
      {"the pane has no terminal", [](World& w, ManualClock&) { w.ready(); },
       [](World& w, ManualClock&) { w.terminal(); }},
  };
  const std::string notice =
      "Aviso do autor da missão para todas as tarefas (não é resposta a nenhuma pergunta sua): use a API nova";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the world that is built on it, so that it is destroyed after it.
    ManualClock clock{std::chrono::system_clock::time_point(1'700'000'000'000ms)};
    World w(clock);
    const auto tick = [&] { watch_missions_tick(w.st(), mission_callbacks(w.handle())); };
    c.hold(w, clock);
    tick();
    // A second pass at the same instant shows that the notice is held by the condition and not
    // merely put off by one pass.
    tick();
    EXPECT_EQ(w.pending(), 1u);
    c.release(w, clock);
    tick();
    EXPECT_EQ(w.pending(), 0u);
    EXPECT_EQ(w.task_state(), TaskState::trabalhando);
    // The terminal's output arrives on its own time, so the text is waited for; the scrollback is
    // printed if it never comes.
    EXPECT_TRUE(w.panes.wait_for_output("p1", notice)) << w.panes.scrollback("p1");
  }
}

// A Codex quick to begin its session, before the pass sees its preparation
// end, still has that session found as its own.
TEST(WatchMissionsTick, TheCodexSessionBegunBeforeThePassTookTheLaunchOverIsTheTasks) {
  MissionWorld w;
  morvik::test::TempDir home;
  morvik::test::EnvGuard env;
  // A CODEX_HOME from the machine's environment could send the session lookup away from the
  // temporary home.
  env.unset("CODEX_HOME");
  const auto id = w.add_mission();
  const auto worktree = w.add_task_worktree(id, 1);
  w.change(id, [&](estado::OpenMission& m) {
    maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{test::planned(1, "um")}});
    // No agent_started follows, so the task stays in preparation, the state in which the pass
    // looks for the kPreparoOk marker.
    maestro::run_mission_event(m.mission, maestro::ev::start_execution{});
    m.tarefas_vivas[1].painel = "p1";
    m.tarefas_vivas[1].worktree = worktree.string();
  });
  paineis::PaneLaunchRequest request;
  request.folder = worktree;
  // The process has to be alive when the pass comes: with no terminal running, the launch is
  // dropped without a pending session.
  request.command = pty::PtyCommand{"sh", {"-c", "exec sleep 60", "sh"}};
  request.agent = AgentKind::codex;
  // Without an immediate start the launch stays pending for the pass to take over.
  request.immediate_start = false;
  ASSERT_TRUE(paineis::spawn_agent_in_pane(w.st(), {}, "p1", std::move(request), 100, 30));

  // The session begins after the spawn; the pass comes a moment later.
  const auto begun = std::chrono::system_clock::now();
  const auto folder = home.path() / ".codex/sessions/2025/01/01";
  std::filesystem::create_directories(folder);
  morvik::test::write_file(
      folder / "rollout-1.jsonl",
      fmt::format(R"({{"type":"session_meta","payload":{{"id":"sessao-da-tarefa","cwd":"{}","timestamp":"{}"}}}})"
                  "\n",
                  worktree.string(), rollout_time(begun)));
  // The pass's own moment is then a later millisecond than the session's start.
  while (std::chrono::system_clock::now() < begun + std::chrono::milliseconds(2)) {
  }
  morvik::test::write_file(worktree / kPreparoOk, "");
  // The pass records the pending session with the spawn's time, not its own. Measured from the
  // pass's moment, the session would seem to have begun too early to belong to this pane.
  watch_missions_tick(w.st(), mission_callbacks(w.handle()));

  std::optional<AgentKind> agent;
  EXPECT_EQ(estado::resolve_pane_session(w.st(), "p1", home.path(), {}, agent), "sessao-da-tarefa");
}

}  // namespace
}  // namespace morvik::missoes
