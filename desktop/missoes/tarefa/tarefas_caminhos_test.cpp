/*
 * Takes whole tasks through the roads that leave the plain one: a retry, an end told late, a
 * failed commit, a conflict between dependencies and a usage pause. A `TaskWorld` supplies the
 * repository, the environment and fake agents that play a scripted scenario, which is set before
 * the mission is executed. Results arrive in the background once `start_watch` is called, so the
 * tests poll for a state or a text with a time limit. Where a task must be seen at rest first, the
 * watch is started late on purpose.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/missoes/comandos/comandos_tarefa.hpp"
#include "desktop/missoes/tarefa/inicio_tarefa.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/task_worktree.hpp"
#include "desktop/missoes/test_tarefas.hpp"
#include "tests/build_paths.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes {
namespace {

using maestro::TaskState;
using test::contains;
using test::result_json;
using test::task_agent;
using test::TaskWorld;

// An agent a retry ends in the background may still write its result after
// the retry cleared the old one; the new start waits for it to be gone.
TEST(TaskRoads, ARetriedTaskNeverTakesTheOldAgentsLateResult) {
  TaskWorld w;
  const auto id = w.planned_mission({test::planned(1, "Lenta")});
  // The first run ignores the hangup and writes "velho" only after a quiet spell, so the retry
  // falls between its prompt and its result. The second run writes "novo".
  w.fakes.scenario("claude.tarefa-1.1",
                   task_agent({"ignore-hangup", "quiet 800", "result " + result_json("pronta", "velho")}, "idle"));
  w.fakes.scenario("claude.tarefa-1.2", task_agent({"result " + result_json("pronta", "novo")}));
  w.start_watch();
  ASSERT_TRUE(w.execute(id));
  // The prompt names `tarefa.json`, so seeing it typed shows that the first agent is running and
  // has its task. The state check that follows makes sure its late result has not been taken
  // before the retry.
  ASSERT_TRUE(morvik::test::wait_until([&] { return contains(w.fakes.typed("claude.tarefa-1"), "tarefa.json"); },
                                       std::chrono::seconds(30)));
  ASSERT_EQ(w.state_of(id, 1), TaskState::trabalhando);
  const auto retried = task_retry(w.st(), w.handle(), id, 1, std::nullopt);
  ASSERT_TRUE(retried) << retried.error().texto;
  ASSERT_TRUE(w.wait_state(id, 1, TaskState::em_revisao));
  const auto m = w.held(id);
  // The state alone would not tell the runs apart, since either result could bring the task to
  // review; the summary does.
  EXPECT_EQ(w.task(m, 1).resumo, "novo");
  EXPECT_EQ(m.tarefas_vivas.at(1).painel, "tarefa-" + std::to_string(id) + "-1") << "the retry keeps the pane";
}

// An agent that ends by itself right after its result is told late, once
// the acceptance's start has taken its pane: that end is the agent's, and the
// acceptance goes on.
TEST(TaskRoads, AnAgentsEndToldAfterTheAcceptanceStartedIsNotTheAcceptances) {
  TaskWorld w;
  auto tested = test::planned(1, "Testada");
  tested.aceite = "true";
  const auto id = w.planned_mission({tested});
  const auto pane = default_task_pane(id, 1);
  // The task is put straight into its acceptance state without any acceptance running, so a result
  // that appeared could only come from mistaking cat's end for the acceptance's.
  w.change(id, [&](estado::OpenMission& open) {
    maestro::run_mission_event(open.mission, maestro::ev::start_execution{});
    maestro::mission_task(open.mission, 1)->estado = TaskState::testando;
    auto& runtime = open.tarefas_vivas[1];
    runtime.painel = pane;
    runtime.worktree = w.worktree(id, 1).string();
  });
  // The order matters: cat's terminal starts first and the pane is recorded for the task
  // afterwards, which makes cat's end older than the pane's latest start.
  ASSERT_TRUE(w.panes.run_in(pane, {"cat"}));
  record_task_pane(w.st(), pane, id, 1);
  // Control-D, which a terminal in its usual line mode turns into the end of input when typed on
  // an empty line.
  ASSERT_TRUE(w.st().pty.write_terminal(pane, "\x04"));

  // Until cat has read the end of its input and ended, nothing has been told.
  ASSERT_TRUE(morvik::test::wait_until([&] { return contains(w.panes.exits_told(), pane); }));
  const auto m = w.held(id);
  EXPECT_EQ(w.task(m, 1).estado, TaskState::testando);
  EXPECT_FALSE(w.task(m, 1).aceite_resultado.has_value());
}

// Where git cannot name who commits, the agent's work never reaches the
// branch: the task fails with git's whole error, whether it reported done or
// was marked ready by hand, and no acceptance runs on the uncommitted files.
TEST(TaskRoads, ATaskWhoseCommitFailedFailsWithGitsError) {
  const struct {
    const char* name;
    bool by_hand;
  } cases[] = {{"the agent reports done", false}, {"the user marks it ready", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaskWorld w;
    // Git takes these variables ahead of its configuration, so any left set could supply the
    // identity this test needs to be absent.
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL"}) {
      w.env.unset(name);
    }
    // Stops git from making up an address out of the user and host names; without it the commit
    // could succeed on some machines.
    w.repo.git({"config", "user.useConfigOnly", "true"});
    auto tested = test::planned(1, "Sem identidade");
    tested.aceite = "true";
    const auto id = w.planned_mission({tested});
    // Marked by hand, the agent writes its file and then idles without a result, so only the
    // user's action can end the task. In the other case the result file does.
    w.fakes.scenario("claude.tarefa-1",
                     c.by_hand ? task_agent({"write novo.txt feito"}, "idle")
                               : task_agent({"write novo.txt feito", "result " + result_json("pronta", "feito")}));
    w.start_watch();
    ASSERT_TRUE(w.execute(id));
    if (c.by_hand) {
      // The file must be there before the task is marked, or there might be nothing left to commit
      // and so no failure to see.
      ASSERT_TRUE(morvik::test::wait_until([&] { return std::filesystem::exists(w.worktree(id, 1) / "novo.txt"); },
                                           std::chrono::seconds(30)));
      const auto marked = task_mark_ready(w.st(), w.handle(), id, 1);
      ASSERT_FALSE(marked);
      // The answer to the user and the task's `motivo` carry the same git error, because
      // `finish_marked_ready` puts it in the event and also returns it.
      EXPECT_TRUE(marked.error().texto.starts_with("git commit -q -m zd: alterações restantes da tarefa 1 falhou: "))
          << marked.error().texto;
    }
    ASSERT_TRUE(w.wait_state(id, 1, TaskState::falhou)) << w.describe(id);
    const auto m = w.held(id);
    const auto& task = w.task(m, 1);
    ASSERT_TRUE(task.motivo);
    EXPECT_TRUE(task.motivo->starts_with("git commit -q -m zd: alterações restantes da tarefa 1 falhou: "))
        << *task.motivo;
    EXPECT_TRUE(task.motivo->ends_with("fatal: no email was given and auto-detection is disabled")) << *task.motivo;
    EXPECT_FALSE(task.aceite_resultado.has_value());
    // Counts the commits on the task's branch that main lacks. Zero shows that the work never
    // reached the branch.
    EXPECT_EQ(w.repo.git({"rev-list", "--count", "main.." + *m.tarefas_vivas.at(1).branch}), "0\n");
  }
}

// Task 2's own branch already changed the file task 1 changes, so its
// preparation stops inside the merge of task 1's branch.
struct ConflictWorld : TaskWorld {
  std::int64_t id = 0;

  void prepare(maestro::AgentKind second_agent) {
    auto dependent = test::planned(2, "Depende", {1});
    dependent.agente = second_agent;
    id = planned_mission({test::planned(1, "Base"), dependent}, 1);
    // Has to match the name the preparation gives task 2's branch, so that it takes up this one:
    // mission 7 gives "zd-7-2-depende".
    const auto branch = "zd-" + std::to_string(id) + "-2-depende";
    std::filesystem::create_directories(worktree(id, 2).parent_path());
    // The branch starts at the head from before task 1 runs. Both tasks then change `README.md`
    // from the same base in different ways, which git cannot merge by itself.
    repo.git({"worktree", "add", "-q", "-b", branch, worktree(id, 2).string(), repo.head()});
    test::commit_in(worktree(id, 2), {{"README.md", "lado da tarefa 2\n"}}, "tarefa 2 antes");
    fakes.scenario("claude.tarefa-1",
                   task_agent({"commit README.md lado da tarefa 1", "result " + result_json("pronta", "base")}));
    // Idles without resolving anything, so the merge stays open while the test looks at it.
    fakes.scenario("claude.tarefa-2", task_agent({}, "idle"));
  }
};

TEST(TaskRoads, APreparationConflictReopensTheAgentOnTheMerge) {
  ConflictWorld w;
  w.prepare(AgentKind::claude);
  w.start_watch();
  ASSERT_TRUE(w.execute(w.id));
  // This sentence is the conflict preface, so it shows both that the agent was reopened and that
  // its prompt was made with the merge in view.
  ASSERT_TRUE(morvik::test::wait_until(
      [&] {
        return contains(w.fakes.typed("claude.tarefa-2"), "Antes da tarefa: este worktree está no meio de um merge");
      },
      std::chrono::seconds(40)));
  const auto m = w.held(w.id);
  EXPECT_TRUE(w.task(m, 2).conflito_dependencias);
  EXPECT_EQ(w.task(m, 2).merges_pendentes, std::vector<std::string>{*m.tarefas_vivas.at(1).branch});
  EXPECT_TRUE(contains(w.fakes.typed("claude.tarefa-2"), "Merge em andamento: `" + *m.tarefas_vivas.at(1).branch));

  // The refusal has to come before the agent is stopped, as marking a task ready otherwise ends
  // it; the last check looks for its terminal still alive.
  const auto refused = task_mark_ready(w.st(), w.handle(), w.id, 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texto, "resolva o conflito antes de marcar pronta");
  EXPECT_TRUE(w.st().pty.terminal_exists(*m.tarefas_vivas.at(2).painel)) << "the agent keeps running";
}

TEST(TaskRoads, WhenTheAgentCannotReopenOnTheConflictAShellOpens) {
  ConflictWorld w;
  // Only the fake Claude Code can be found: the Codex agent of task 2 cannot start.
  morvik::test::TempDir only_claude;
  // A small script named `claude` that hands over to the fake agent, passing the name it plays as
  // the first argument.
  morvik::test::write_file(only_claude / "claude", "#!/bin/sh\nexec '" + std::string(MORVIK_SOURCE_DIR) +
                                                       "/tests/fakes/agents/fake_agent' claude \"$@\"\n");
  std::filesystem::permissions(only_claude / "claude", std::filesystem::perms::owner_all);
  // The system folders stay for the shell and git. The test relies on neither of them holding a
  // `codex`.
  w.env.set_search_path(only_claude.path().string() + ":/usr/bin:/bin");
  w.prepare(AgentKind::codex);
  w.start_watch();
  ASSERT_TRUE(w.execute(w.id));
  // Reached when `reopen_for_conflict` could not start the agent and fed
  // `dependency_merge_failed`.
  ASSERT_TRUE(w.wait_state(w.id, 2, TaskState::conflito_nas_dependencias, std::chrono::seconds(40)));
  const auto pane = *w.held(w.id).tarefas_vivas.at(2).painel;
  EXPECT_TRUE(morvik::test::wait_until([&] { return w.st().pty.terminal_exists(pane).has_value(); }))
      << "a shell is left in the worktree";
}

TEST(TaskRoads, AUsagePauseHoldsTheStartUntilItsWindowRenews) {
  TaskWorld w;
  const auto id = w.planned_mission({test::planned(1, "Com limite")});
  const std::int64_t now = w.st().clock.unix_seconds();
  // Claude is at 90 percent with a window that renews in three seconds, Codex at 20 with an hour
  // to go. The first pauses the task, and the second is why Codex is suggested in its place.
  ASSERT_TRUE(w.st().store.lock()->insert_uso_leituras(
      {{"claude", "5h", "5h", 90, now + 3, 300, now}, {"codex", "5h", "5h", 20, now + 3600, 300, now}}));
  w.fakes.scenario("claude.tarefa-1", task_agent({"result " + result_json("pronta", "feito")}));
  ASSERT_TRUE(w.execute(id));
  ASSERT_TRUE(w.wait_state(id, 1, TaskState::pausada_por_uso));
  const auto paused = w.task(w.held(id), 1);
  ASSERT_TRUE(paused.pausa_uso);
  EXPECT_EQ(paused.pausa_uso->janela, "5h");
  EXPECT_EQ(paused.pausa_uso->pct, 90);
  EXPECT_EQ(paused.pausa_uso->sugestao, AgentKind::codex);
  EXPECT_FALSE(std::filesystem::exists(w.worktree(id, 1))) << "a paused task gets no worktree";

  const auto callbacks = mission_callbacks(w.handle());
  // One look made by hand, with no watch running yet. It must fall within the three seconds of the
  // reading above, or the task could rightly start.
  watch_missions_tick(w.st(), callbacks);
  EXPECT_EQ(w.state_of(id, 1), TaskState::pausada_por_uso) << "not before the window renews";
  w.start_watch();
  ASSERT_TRUE(w.wait_state(id, 1, TaskState::em_revisao, std::chrono::seconds(40)));
}

TEST(TaskRoads, FollowingDespiteUsageStartsAPausedTask) {
  TaskWorld w;
  const auto id = w.planned_mission({test::planned(1, "Com limite")});
  const std::int64_t now = w.st().clock.unix_seconds();
  // The renewal is a day away, far beyond the forty seconds waited below, so only the user's
  // choice can explain the start. With no reading for Codex there is no suggestion either.
  ASSERT_TRUE(w.st().store.lock()->insert_uso_leituras({{"claude", "semanal", "semanal", 95, now + 86400, 0, now}}));
  w.fakes.scenario("claude.tarefa-1", task_agent({"result " + result_json("pronta", "feito")}));
  ASSERT_TRUE(w.execute(id));
  ASSERT_TRUE(w.wait_state(id, 1, TaskState::pausada_por_uso));
  EXPECT_FALSE(w.task(w.held(id), 1).pausa_uso->sugestao) << "codex has no reading";
  // The mission has only task 1, so 2 is unknown.
  EXPECT_EQ(mission_seguir_uso(w.st(), w.handle(), id, 2).error().texto, "tarefa não encontrada");
  w.start_watch();
  ASSERT_TRUE(mission_seguir_uso(w.st(), w.handle(), id, 1));
  ASSERT_TRUE(w.wait_state(id, 1, TaskState::em_revisao, std::chrono::seconds(40)));
  // The choice is accepted only during a pause; by now the task is in review, so the same call is
  // refused.
  EXPECT_EQ(mission_seguir_uso(w.st(), w.handle(), id, 1).error().texto, "esta tarefa não está pausada por uso");
}

}  // namespace
}  // namespace morvik::missoes
