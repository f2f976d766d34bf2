// The application killed while a mission's tasks work, test, prepare or wait,
// then started again on the same data, on a real repository with the fake
// agents behind the real preparation script.
#include "desktop/missoes/motor/retomada.hpp"

#include <gtest/gtest.h>

#include "desktop/missoes/tarefa/task_worktree.hpp"
#include "desktop/missoes/test_repo.hpp"
#include "desktop/missoes/test_tarefas.hpp"

namespace morvik::missoes {
namespace {

using maestro::AceiteResultado;
using maestro::TaskState;
using test::contains;
using test::task_agent;

// Has to match the Portuguese notice that reopen_tasks types, character for character.
constexpr std::string_view kNotice =
    "O Morvik foi fechado no meio desta tarefa e acabou de reabrir. Continue a tarefa de onde parou.";

// The value following `flag` in an argv; empty when absent.
std::string after(const std::vector<std::string>& argv, std::string_view flag) {
  // Writing i + 1 < size keeps the read of argv[i + 1] in range and also copes with an empty argv.
  // {"--resume", "abc"} gives "abc", while {"--resume"} alone gives an empty string.
  for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
    if (argv[i] == flag) return argv[i + 1];
  }
  return {};
}

// Counts the lines that contain the text, not its occurrences: a line holding it twice adds 1.
std::size_t count_of(const std::vector<std::string>& lines, std::string_view part) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// A missing file means the agent was never started, hence "0". The trailing newlines are cut so
// that callers can compare with plain text such as "2".
std::string starts_of(const morvik::test::FakeAgents& fakes, const std::string& record) {
  const auto file = fakes.dir() / (record + ".starts");
  if (!std::filesystem::exists(file)) return "0";
  std::string count = morvik::test::read_file(file);
  while (!count.empty() && count.back() == '\n') count.pop_back();
  return count;
}

// Six tasks are brought to different points before the crash: 1 and 4 at work, 2 in its
// acceptance, 3 in its preparation, 5 waiting for the user and 6 without its request. One restart
// then has to bring each of them back in its own way.
TEST(ResumeAfterRestart, TasksCutOffWhileWorkingTestingPreparingOrWaitingComeBack) {
  test::TaskWorld w;
  const auto fakes = w.fakes.dir().string();
  // Task 3's preparation and task 2's acceptance hang on their first run only.
  w.repo.write(".morvik/projeto.json",
               R"({"preparo": "if [ \"$MORVIK_TAREFA\" = 3 ] && [ ! -e \"$MORVIK_FAKE_AGENT_DIR/preparo-3\" ]; )"
               R"(then touch \"$MORVIK_FAKE_AGENT_DIR/preparo-3\"; sleep 600; fi"})");
  w.allow_project_commands();
  auto testing = test::planned(2, "Testando");
  // The first run leaves the aceite-2 marker and hangs; the next run finds it and passes at once.
  // The marker also lets the test see that the command had really begun before the crash.
  testing.aceite =
      "if [ -e \"$MORVIK_FAKE_AGENT_DIR/aceite-2\" ]; then echo aceite ok; exit 0; fi; "
      "touch \"$MORVIK_FAKE_AGENT_DIR/aceite-2\"; sleep 600";
  auto on_codex = test::planned(4, "No Codex");
  on_codex.agente = AgentKind::codex;
  const auto id = w.planned_mission({test::planned(1, "Trabalhando"), testing, test::planned(3, "Preparando"), on_codex,
                                     test::planned(5, "Esperando"), test::planned(6, "Sem pedido")},
                                    6);
  w.fakes.scenario("claude.tarefa-1", task_agent({"commit um.txt um"}, "idle"));
  // The name ending in .2 is played on the second start. It writes its result only after the
  // notice has been typed, so task 1 reaching em_revisao proves that the notice arrived.
  w.fakes.scenario("claude.tarefa-1.2", {"raw", "print agente (fake) de volta", "until fechado no meio desta tarefa",
                                         "result " + test::result_json("pronta", "retomada"), "exit 0"});
  w.fakes.scenario("claude.tarefa-2",
                   task_agent({"commit dois.txt dois", "result " + test::result_json("pronta", "dois")}));
  w.fakes.scenario("claude.tarefa-3", task_agent({"result " + test::result_json("pronta", "três")}));
  w.fakes.scenario("codex.tarefa-4", task_agent({}, "idle"));
  w.fakes.scenario("codex.tarefa-4.2", {"raw", "print agente (fake) de volta", "until fechado no meio desta tarefa",
                                        "result " + test::result_json("pronta", "quatro"), "exit 0"});
  // Task 6's agent draws nothing, so its request is never typed.
  w.fakes.scenario("claude.tarefa-6", {"raw", "quiet 600000"});
  w.fakes.scenario("claude.tarefa-6.2", task_agent({"result " + test::result_json("pronta", "seis")}));
  // The hook moves the task to esperando_voce. The second start idles without a result, so
  // whatever changed the state after the restart would be a mistake of the resume.
  w.fakes.scenario("claude.tarefa-5", task_agent({"hook waiting"}, "idle"));
  w.fakes.scenario("claude.tarefa-5.2", {"raw", "print agente (fake) de volta", "idle"});
  w.start_watch();
  ASSERT_TRUE(w.execute(id));

  // This record in the store says whether the pane's agent took its request. It decides between
  // resuming the session and starting afresh, and a failed read counts as "not taken".
  const auto request_taken = [&](const estado::OpenMission& m, std::uint32_t task) {
    const auto taken = w.st().store.lock()->pane_request_taken(m.tarefas_vivas.at(task).painel.value());
    return taken && *taken;
  };
  // The crash has to wait until all six points hold at the same moment. Tasks 1, 4 and 5 must also
  // have their request on record, or they would start afresh and the test would check the wrong
  // path. Task 6 is left out of that part because its request is never typed.
  const auto cut_off = [&] {
    const auto m = w.held(id);
    return w.task(m, 1).estado == TaskState::trabalhando && std::filesystem::exists(w.worktree(id, 1) / "um.txt") &&
           w.task(m, 2).estado == TaskState::testando && std::filesystem::exists(fakes + "/aceite-2") &&
           w.task(m, 3).estado == TaskState::preparando && std::filesystem::exists(fakes + "/preparo-3") &&
           w.task(m, 4).estado == TaskState::trabalhando && contains(w.fakes.typed("codex.tarefa-4"), "No Codex") &&
           w.task(m, 5).estado == TaskState::esperando_voce && w.task(m, 6).estado == TaskState::trabalhando &&
           request_taken(m, 1) && request_taken(m, 4) && request_taken(m, 5);
  };
  ASSERT_TRUE(morvik::test::wait_until(cut_off, std::chrono::seconds(60))) << w.describe(id);
  const auto pane = w.held(id).tarefas_vivas.at(1).painel.value();
  // Read before the crash, so the id given to the resumed agent can be compared with the one the
  // first agent had.
  const auto session = w.st().store.lock()->get_pane_session(pane);
  ASSERT_TRUE(session && session->has_value());
  // The commits and file hashes from before the crash are the measure for the two checks near the
  // end that no work was lost.
  const auto commits = test::reachable_commits(w.repo.path());
  const auto task_files = test::file_hashes(w.worktree(id, 1));

  w.crash_and_restart();

  // Task 5 is not part of this wait: it is expected to stay where it was, so there is no new state
  // to wait for.
  ASSERT_TRUE(morvik::test::wait_until(
      [&] {
        const auto m = w.held(id);
        return w.task(m, 1).estado == TaskState::em_revisao && w.task(m, 2).estado == TaskState::em_revisao &&
               w.task(m, 3).estado == TaskState::em_revisao && w.task(m, 4).estado == TaskState::em_revisao &&
               w.task(m, 6).estado == TaskState::em_revisao;
      },
      std::chrono::seconds(60)))
      << w.describe(id);
  const auto m = w.held(id);
  EXPECT_EQ(after(w.fakes.argv("claude.tarefa-1"), "--resume"), (*session)->session) << "the agent resumed";
  EXPECT_EQ(count_of(w.fakes.typed("claude.tarefa-1"), kNotice), 1u);
  EXPECT_EQ(w.task(m, 1).resumo, "retomada");
  EXPECT_TRUE(contains(m.tarefas_vivas.at(1).commits, "edit um.txt")) << "the work before the crash is kept";

  EXPECT_EQ(w.task(m, 2).aceite_resultado, AceiteResultado::passou) << "the acceptance ran again";
  EXPECT_EQ(starts_of(w.fakes, "claude.tarefa-2"), "1") << "its agent had finished and stays so";

  EXPECT_EQ(starts_of(w.fakes, "claude.tarefa-3"), "1") << "the preparation started over, then the agent";
  EXPECT_EQ(w.task(m, 3).resumo, "três");

  // Codex, found in the session it filed as its prompt went in, comes back
  // in it mid-turn; in a session where it was never given its request, the
  // agent starts afresh and is given it again.
  EXPECT_EQ(w.task(m, 4).resumo, "quatro");
  EXPECT_EQ(starts_of(w.fakes, "codex.tarefa-4"), "2");
  const auto codex_argv = w.fakes.argv("codex.tarefa-4");
  ASSERT_GE(codex_argv.size(), 2u);
  // Codex takes `resume` as a first argument followed by the session id, unlike the `--resume`
  // flag looked up for the other agent.
  EXPECT_EQ(codex_argv.front(), "resume");
  EXPECT_EQ(codex_argv[1],
            w.st().store.lock()->get_pane_session(m.tarefas_vivas.at(4).painel.value())->value().session);
  // The typed record spans both starts. One "No Codex" is the request from before the crash, so
  // the resumed agent received the notice and not its request a second time.
  EXPECT_EQ(count_of(w.fakes.typed("codex.tarefa-4"), "No Codex"), 1u);
  EXPECT_EQ(count_of(w.fakes.typed("codex.tarefa-4"), kNotice), 1u);
  EXPECT_EQ(w.task(m, 6).resumo, "seis");
  EXPECT_EQ(starts_of(w.fakes, "claude.tarefa-6"), "2");
  // `after` returns an empty string when the flag is absent, so this and the next check together
  // show a new session rather than a resumed one.
  EXPECT_EQ(after(w.fakes.argv("claude.tarefa-6"), "--resume"), "");
  EXPECT_FALSE(after(w.fakes.argv("claude.tarefa-6"), "--session-id").empty());
  EXPECT_EQ(count_of(w.fakes.typed("claude.tarefa-6"), "Sem pedido"), 1u);

  // The state of task 5 does not change, so the second start itself is awaited. Without this the
  // checks below could run before the agent was back and pass for nothing.
  ASSERT_TRUE(morvik::test::wait_until([&] { return starts_of(w.fakes, "claude.tarefa-5") == "2"; }));
  EXPECT_FALSE(after(w.fakes.argv("claude.tarefa-5"), "--resume").empty());
  EXPECT_EQ(w.state_of(id, 5), TaskState::esperando_voce);
  EXPECT_EQ(count_of(w.fakes.typed("claude.tarefa-5"), kNotice), 0u) << "a waiting agent is not told";

  test::expect_no_commit_lost(w.repo.path(), commits);
  test::expect_same_files(task_files, w.worktree(id, 1));
  const auto stored = w.stored().front();
  EXPECT_EQ(stored.tasks.at(3).estado, "em_revisao") << "the task that started afresh was saved";
}

// An agent that ended its turn without writing its result leaves its task
// waiting for the user, saying why; after a restart the task comes back so,
// and its agent, resumed idle, is not taken as at work by what it redraws.
TEST(ResumeAfterRestart, ATaskWaitingOnATurnEndedWithoutItsResultComesBackWaiting) {
  test::TaskWorld w;
  const auto id = w.planned_mission({test::planned(1, "Sem resultado")}, 1);
  // The stop hook ends the agent's turn although no result was written, and the agent then stays
  // open.
  w.fakes.scenario("claude.tarefa-1", task_agent({"hook stop"}, "idle"));
  w.fakes.scenario("claude.tarefa-1.2", {"raw", "print agente (fake) de volta", "idle"});
  w.start_watch();
  ASSERT_TRUE(w.execute(id));
  constexpr std::string_view kNoResult = "o agente parou sem o resultado";
  // State, reason and the record of the request are awaited together. A crash before the record
  // was made would lead to a fresh start with the request typed again, not to a resumed session.
  ASSERT_TRUE(morvik::test::wait_until([&] {
    const auto m = w.held(id);
    if (w.task(m, 1).estado != TaskState::esperando_voce || w.task(m, 1).motivo != kNoResult) return false;
    const auto taken = w.st().store.lock()->pane_request_taken(m.tarefas_vivas.at(1).painel.value());
    return taken && *taken;
  })) << w.describe(id);
  EXPECT_EQ(w.stored().front().tasks.at(0).motivo, kNoResult) << "the reason was not saved";
  // Kept from before the crash; the last check compares the whole record with it, so one extra
  // typed line would fail the test.
  const auto typed = w.fakes.typed("claude.tarefa-1");

  w.crash_and_restart();

  const auto pane = w.held(id).tarefas_vivas.at(1).painel.value();
  // The tracker has to report idle before output is fed to it by hand, so that the change to
  // working below is caused by that output.
  ASSERT_TRUE(morvik::test::wait_until([&] {
    return starts_of(w.fakes, "claude.tarefa-1") == "2" &&
           w.st().trackers.tracker_state(pane) == agents::AgentState::idle;
  })) << w.describe(id);
  EXPECT_FALSE(after(w.fakes.argv("claude.tarefa-1"), "--resume").empty());
  // What the agent draws again once ready (a resize, a tip) reads as work.
  w.watch.reset();
  // This is the terminal sequence that clears the screen. The assertion makes sure the tracker
  // really reads it as work, since otherwise the tick would have nothing to misjudge.
  ASSERT_EQ(w.st().trackers.on_output(pane, agents::tracker_now_ms(w.st().clock), "\x1b[2J"),
            agents::AgentState::working);
  // This is the step that could put the task back to work on seeing a working agent. It has to
  // leave both the state and the reason alone.
  watch_missions_tick(w.st(), mission_callbacks(w.handle()));
  const auto m = w.held(id);
  EXPECT_EQ(w.task(m, 1).estado, TaskState::esperando_voce) << w.describe(id);
  EXPECT_EQ(w.task(m, 1).motivo, kNoResult);
  EXPECT_EQ(w.fakes.typed("claude.tarefa-1"), typed) << "nothing is sent to the resumed agent";
}

// A task without a session to resume starts afresh with its request; one that
// cannot come back is told why; a task stopped on a conflict in its
// dependencies gets its shell back in its worktree.
TEST(ResumeAfterRestart, TasksThatCannotResumeStartAfreshOrFailWithTheReason) {
  test::TaskWorld w;
  const auto id = w.planned_mission(
      {test::planned(1, "Sem sessão"), test::planned(2, "Sem worktree"), test::planned(3, "Conflito")}, 3);
  // The states are set by hand and no agent runs before the crash, so task 1 is at work with a
  // pane and a worktree but has no saved session.
  w.change(id, [&](estado::OpenMission& open) {
    maestro::run_mission_event(open.mission, maestro::ev::start_execution{});
    const std::pair<std::uint32_t, TaskState> states[] = {
        {1, TaskState::trabalhando}, {2, TaskState::esperando_voce}, {3, TaskState::conflito_nas_dependencias}};
    for (const auto& [task, state] : states) {
      maestro::mission_task(open.mission, task)->estado = state;
      auto& runtime = open.tarefas_vivas[task];
      runtime.painel = default_task_pane(id, task);
      // A path is recorded for all three tasks, but only those of tasks 1 and 3 are created below.
      // Task 2 thus points to a folder that does not exist.
      runtime.worktree = w.worktree(id, task).string();
    }
  });
  // An agent or a shell starts only in a worktree git lists.
  w.repo.git({"worktree", "add", "-q", "-b", "zd-sem-sessao", w.worktree(id, 1).string(), "main"});
  w.repo.git({"worktree", "add", "-q", "-b", "zd-conflito", w.worktree(id, 3).string(), "main"});
  // Task 2 is given a session that could be resumed, to show that the missing worktree decides the
  // outcome and the task fails all the same.
  w.st().store.lock()->set_pane_session(default_task_pane(id, 2), "claude", "sessao-2").value();

  w.crash_and_restart();

  // The task's title is part of its request, so seeing it typed shows that the fresh agent was up
  // and got the full request from the send_prompt effect.
  ASSERT_TRUE(morvik::test::wait_until([&] { return contains(w.fakes.typed("claude.tarefa-1"), "Sem sessão"); }))
      << w.describe(id);
  const auto m = w.held(id);
  EXPECT_EQ(w.task(m, 1).estado, TaskState::trabalhando);
  // No `--resume` among the arguments confirms that the agent began a new session.
  EXPECT_EQ(after(w.fakes.argv("claude.tarefa-1"), "--resume"), "");
  EXPECT_EQ(w.task(m, 2).estado, TaskState::preparo_falhou);
  EXPECT_EQ(w.task(m, 2).motivo, "o worktree da tarefa sumiu");
  EXPECT_EQ(w.task(m, 3).estado, TaskState::conflito_nas_dependencias);
  EXPECT_TRUE(w.st().pty.terminal_exists(default_task_pane(id, 3))) << "the shell is back";
  EXPECT_FALSE(w.st().pty.terminal_exists(default_task_pane(id, 2)));
  // An empty argument list means that the fake agent was not launched for this task.
  EXPECT_EQ(w.fakes.argv("claude.tarefa-2"), std::vector<std::string>{}) << "no agent without its worktree";
  const auto stored = w.stored().front();
  // Index 1 is task 2. Its failure has to be in the store too, or the next start would find the
  // task still waiting for the user.
  EXPECT_EQ(stored.tasks.at(1).estado, "preparo_falhou");
}

}  // namespace
}  // namespace morvik::missoes
