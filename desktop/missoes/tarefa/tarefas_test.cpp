/*
 * Plays missions against a git repository, with scripted fakes standing in for the agents. The
 * tests that run tasks share one order: plan the mission, register the agent's scenario, start the
 * watch, execute, then wait for a state. Work goes on in the background, so they wait for a
 * condition before they look at the task, its branch and its worktree. The environment test needs
 * none of that and asks for the variables of a planned mission directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "desktop/missoes/comandos/comandos_tarefa.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/saida_tarefa.hpp"
#include "desktop/missoes/test_tarefas.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes {
namespace {

using maestro::AceiteResultado;
using maestro::TaskState;
using test::contains;
using test::result_json;
using test::task_agent;
using test::TaskWorld;

// Gives git's output untrimmed: a branch name comes back with its newline, and a clean status as
// an empty string.
std::string git_out(const std::filesystem::path& folder, std::vector<std::string> args) {
  return test::git_in(folder, args);
}

// The task variable comes last and is there when a task is given, so a consolidation pane gets
// five variables and a task pane six.
TEST(MissionAgentEnvironment, ListsTheSixVariablesInOrderWithTheShimsFirst) {
  TaskWorld w;
  const auto id = w.planned_mission({test::planned(1, "um")});
  const auto shims = w.st().bin_dir.string();
  struct Case {
    const char* name;
    const char* path;
    std::optional<std::uint32_t> task;
    std::string expected_path;
  };
  // The first row shows a repeated folder dropped: /usr/bin stands twice in the search path and
  // once in the result. The empty row must not end in a colon, as an empty entry in PATH means the
  // current folder.
  const Case cases[] = {
      {"task pane", "/usr/bin:/bin:/usr/bin", 1, shims + ":/usr/bin:/bin"},
      {"consolidation pane, no task", "/usr/bin", std::nullopt, shims + ":/usr/bin"},
      {"empty PATH", "", 1, shims},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.env.set_search_path(c.path);
    const auto env = mission_agent_environment(w.st(), id, c.task);
    std::vector<std::string> names;
    for (const auto& [name, value] : env) names.push_back(name);
    // The checks by index further down rely on this order: 0 is PATH, 3 the mission, 4 the
    // language, 5 the task.
    std::vector<std::string> expected = {"PATH", "MORVIK_EXE", "MORVIK_PROJETO", "MORVIK_MISSAO", "MORVIK_IDIOMA"};
    if (c.task) expected.push_back("MORVIK_TAREFA");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(env[0].second, c.expected_path);
    EXPECT_EQ(env[3].second, std::to_string(id));
    EXPECT_EQ(env[4].second, "pt");
    if (c.task) {
      EXPECT_EQ(env[5].second, "1");
    }
  }
  EXPECT_TRUE(mission_agent_environment(w.st(), id + 1, 1).empty()) << "a mission not open has none";
}

// Two tasks run side by side in their own worktrees; the third starts from
// the first one's branch; failing acceptance runs send the agent back three
// times before the task goes to review, where approving needs a confirmation.
TEST(TasksRun, FromExecutionThroughAcceptanceToReview) {
  TaskWorld w;
  // Prints a text and exits with 1, so the saved output and the saved code can be checked
  // separately.
  const std::string failing = "echo aceite reprovado; exit 1";
  auto first = test::planned(1, "Primeira tarefa");
  first.aceite = failing;
  // The list {1} makes task 3 depend on task 1, which is why it is still waiting when the other
  // two are already preparing.
  const auto id = w.planned_mission({first, test::planned(2, "Segunda"), test::planned(3, "Terceira", {1})}, 2);
  // One file is committed and solto.txt is left uncommitted, so the commit of leftovers has
  // something to pick up.
  w.fakes.scenario("claude.tarefa-1",
                   task_agent({"commit um.txt um", "write solto.txt sobra", "quadro trabalhando na um",
                               "result " + result_json("pronta", "feito")},
                              "idle"));
  w.fakes.scenario("claude.tarefa-2",
                   task_agent({"commit dois.txt dois", "result-split " + result_json("pronta", "dois pronto")}));
  w.fakes.scenario("claude.tarefa-3", task_agent({"result " + result_json("pronta", "três")}));
  w.start_watch();
  ASSERT_TRUE(w.execute(id));
  {
    const auto m = w.held(id);
    EXPECT_EQ(w.task(m, 1).estado, TaskState::preparando);
    EXPECT_EQ(w.task(m, 2).estado, TaskState::preparando);
    EXPECT_EQ(w.task(m, 3).estado, TaskState::aguardando);
  }

  ASSERT_TRUE(w.wait_state(id, 2, TaskState::em_revisao)) << w.describe(id);
  const auto m2 = w.held(id);
  EXPECT_EQ(w.task(m2, 2).resumo, "dois pronto") << "a result written in two chunks is read whole";
  // The branch is built from mission, task and the lowercased title: for mission 1, "Segunda"
  // gives zd-1-2-segunda.
  EXPECT_EQ(m2.tarefas_vivas.at(2).branch, "zd-" + std::to_string(id) + "-2-segunda");
  EXPECT_EQ(m2.tarefas_vivas.at(2).worktree, w.worktree(id, 2).string());
  EXPECT_EQ(git_out(w.worktree(id, 2), {"branch", "--show-current"}), "zd-" + std::to_string(id) + "-2-segunda\n");

  // What the agent's process really received, as against the list the function returns.
  // MORVIK_PROJETO names the project's repository, not the worktree the task runs in.
  const auto env = w.fakes.env("claude.tarefa-1");
  EXPECT_EQ(env.at("MORVIK_TAREFA"), "1");
  EXPECT_EQ(env.at("MORVIK_MISSAO"), std::to_string(id));
  EXPECT_EQ(env.at("MORVIK_IDIOMA"), "pt");
  EXPECT_EQ(env.at("MORVIK_PROJETO"), w.repo.path().string());
  EXPECT_TRUE(env.at("PATH").starts_with(w.st().bin_dir.string() + ":"));
  EXPECT_TRUE(contains(w.fakes.typed("claude.tarefa-1"), "Primeira tarefa")) << "the prompt was typed";

  // The adjustments are awaited together with the state. Three of them mean four failing
  // acceptance runs, the first and one after each return to the agent, hence the long limit.
  ASSERT_TRUE(morvik::test::wait_until(
      [&] {
        const auto m = w.held(id);
        return w.task(m, 1).estado == TaskState::em_revisao && w.task(m, 1).ajustes.size() == 3;
      },
      std::chrono::seconds(90)));
  const auto m1 = w.held(id);
  const auto& t1 = w.task(m1, 1);
  EXPECT_EQ(t1.aceite_resultado, AceiteResultado::falhou);
  EXPECT_EQ(t1.aceite_codigo, 1);
  EXPECT_EQ(t1.ajustes_automaticos, 3u);
  EXPECT_TRUE(contains(w.fakes.typed("claude.tarefa-1"), "Ajuste pedido na revisão: O comando de aceite falhou"));
  // Position 0 means the saved output begins with what the command printed, with nothing put
  // before it.
  EXPECT_EQ(morvik::test::read_file(w.worktree(id, 1) / ".morvik/aceite.saida").find("aceite reprovado"), 0u);
  // Both commits must be on the branch: the one for the leftovers and the agent's own.
  EXPECT_TRUE(contains(m1.tarefas_vivas.at(1).commits, "zd: alterações restantes da tarefa 1"));
  EXPECT_TRUE(contains(m1.tarefas_vivas.at(1).commits, "edit um.txt"));
  // Untracked files are listed one by one here, so an empty answer also shows that solto.txt was
  // committed.
  EXPECT_EQ(git_out(w.worktree(id, 1), {"status", "--porcelain", "--untracked-files=all"}), "");
  EXPECT_FALSE(std::filesystem::exists(w.worktree(id, 1) / ".morvik/tarefa.json"))
      << "a checked result must not stay behind for the next run to be taken for";

  // Task 1 is approved further down, so a dependency that has reached review is enough for task 3
  // to run.
  ASSERT_TRUE(w.wait_state(id, 3, TaskState::em_revisao));
  EXPECT_TRUE(std::filesystem::exists(w.worktree(id, 3) / "um.txt")) << "task 3 starts from task 1's branch";

  // The last argument is the confirmation. Without it a failed acceptance blocks the approval and
  // the task stays as it was, so the same call with true can follow.
  const auto refused = task_approve(w.st(), w.handle(), id, 1, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texto, "aceite falhou; confirme para aprovar mesmo assim");
  const auto approved = task_approve(w.st(), w.handle(), id, 1, true);
  ASSERT_TRUE(approved) << approved.error().texto;
  EXPECT_EQ(w.state_of(id, 1), TaskState::aprovada);
  // The approval has to reach the stored mission as well as the one held in memory.
  EXPECT_EQ(w.stored().front().tasks.front().estado, "aprovada");
}

// A project file whose setup the task cannot follow stops the task before its
// agent starts, saying why, rather than letting it work unprepared.
TEST(TasksRun, ASetupThatCannotBeFollowedFailsThePreparationWithWhy) {
  const struct {
    const char* name;
    const char* file;
    const char* motivo;
  } cases[] = {
      {"setup command of the wrong type", R"({"preparo": ["npm ci"]})",
       R"(preparo inválido em projeto.json: precisa ser um texto, veio ["npm ci"] (ignorado))"},
      {"file to copy missing, as in a fresh clone", R"({"copiar": [".env"]})", "arquivo a copiar não encontrado: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so neither the project file nor the mission of the first can
    // affect the second.
    TaskWorld w;
    w.repo.write(".morvik/projeto.json", c.file);
    w.allow_project_commands();
    const auto id = w.planned_mission({test::planned(1, "Um")});
    w.fakes.scenario("claude.tarefa-1", task_agent({"result " + result_json("pronta", "feito")}));
    w.start_watch();
    ASSERT_TRUE(w.execute(id));
    ASSERT_TRUE(w.wait_state(id, 1, TaskState::preparo_falhou)) << w.describe(id);
    const std::string motivo = w.task(w.held(id), 1).motivo.value_or("");
    // Compared by its beginning, as the message about a missing file goes on after the colon.
    EXPECT_TRUE(motivo.starts_with(c.motivo)) << motivo;
    // The scenario was registered and ready, so an empty argument list shows that the preparation
    // stopped first.
    EXPECT_TRUE(w.fakes.argv("claude").empty()) << "no agent started";
  }
}

// An agent that ends the moment it wrote its result can be told ended after
// the watch took the result and the task tests, but before its acceptance
// started in the pane: that end is the agent's, not the acceptance's.
TEST(TasksRun, AnAgentsEndToldBeforeItsAcceptanceStartsIsNotTheAcceptances) {
  TaskWorld w;
  std::atomic<int> ends{0};
  // Counts after the handler has returned, so seeing 1 means the exit was fully handled. The
  // counter is atomic because the test polls it while the hook may run on another thread.
  w.panes.after_exit = [&w, &ends](estado::AppState& state, const pty::PtyExit& exit) {
    on_task_pane_exit(w.handle(), state, exit.pane, exit.code, exit.generation);
    ends.fetch_add(1);
  };
  auto only = test::planned(1, "Uma tarefa");
  only.aceite = "true";
  const auto id = w.planned_mission({only}, 1);
  // Keeps the agent alive until a file named "sair" appears, which lets the test choose the moment
  // of its end.
  w.fakes.scenario("claude.tarefa-1", task_agent({"wait-for sair"}));
  w.start_watch();
  ASSERT_TRUE(w.execute(id));
  // The typed prompt shows the agent is running. Stopping the watch earlier could leave the task
  // without one.
  ASSERT_TRUE(morvik::test::wait_until([&] { return contains(w.fakes.typed("claude.tarefa-1"), "Uma tarefa"); }))
      << w.describe(id);
  // No pass of the watch from here: the task is as the watch leaves it when
  // it took the result, the acceptance's start still to come.
  w.watch.reset();
  // Set by hand once the watch is gone, so nothing else moves the task on. In this state
  // setup_exit_event answers AcceptanceFinished for an exit, so the handler itself has to notice
  // that no acceptance had started.
  w.change(id, [](estado::OpenMission& m) { maestro::mission_task(m.mission, 1)->estado = TaskState::testando; });
  morvik::test::write_file(w.fakes.dir() / "sair", "");
  ASSERT_TRUE(morvik::test::wait_until([&] { return ends.load() == 1; }));

  const auto m = w.held(id);
  EXPECT_EQ(w.task(m, 1).estado, TaskState::testando) << w.describe(id);
  EXPECT_EQ(w.task(m, 1).aceite_resultado, std::nullopt) << "the acceptance was never cut off: it had not started";
}

}  // namespace
}  // namespace morvik::missoes
