/*
 * Feeds events to a mission one after another and compares the effects that come back, as one line
 * of text, with the expected ones. An empty text means that nothing is to be done, and a closing
 * "save" that the mission has to be stored. The first tests follow single tasks through
 * preparation, result, acceptance, pauses and retries; the later ones take the whole mission
 * through consolidation, conflicts, landing, cleanup and resume. Steps within a test build on each
 * other, so their order matters, and even an event whose effects are not checked moves the mission
 * on.
 */
#include "core/maestro/mission_rules.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "core/maestro/mission_test_support.hpp"

namespace morvik::maestro {
namespace {

using test::describe;
using test::planned;
using test::started_mission;
using test::task_of;

class MissionRules : public ::testing::Test {
 protected:
  // The language is global to the process and decides the texts that the rules write into tasks.
  // The expected strings are Portuguese, so each test starts from false, and TearDown undoes a
  // switch made inside a test.
  void SetUp() override { set_global_language(false); }
  void TearDown() override { set_global_language(false); }

  // As a non-template this is preferred over the template below for task results; it passes the
  // event on as a copy.
  std::string run(ev::task_result event) { return describe(run_mission_event(mission, event)); }
  template <typename Event>
  std::string run(Event event) {
    return describe(run_mission_event(mission, std::move(event)));
  }

  // Googletest builds a new fixture object for each test, so this starts out as a default mission
  // with no tasks.
  Mission mission;
};

TEST_F(MissionRules, ParallelLimitStartsLowestOrdemFirstAndRefillsAfterAResult) {
  mission.paralelo = 2;
  run(ev::plan_ready{.tarefas = {planned(1), planned(2), planned(3)}});
  EXPECT_EQ(mission.estado, MissionState::plano_pronto);
  // With two slots, tasks 1 and 2 start and 3 waits in the queue.
  EXPECT_EQ(run(ev::start_execution{}), "start_task 1, start_task 2, save");
  EXPECT_EQ(task_of(mission, 3).estado, TaskState::na_fila);
  EXPECT_EQ(run(ev::agent_started{.tarefa = 2}), "send_prompt 2, save");
  // The result takes task 2 out of the running ones, and the free slot goes to 3 in the same step.
  EXPECT_EQ(run(ev::task_result{.resumo = "feito", .tarefa = 2, .status = TaskResultStatus::pronta}),
            "stop_task_agent 2, start_task 3, save");
  const Task& done = task_of(mission, 2);
  EXPECT_EQ(done.estado, TaskState::em_revisao);
  // Without an acceptance command the task skips testando and goes straight to review.
  EXPECT_EQ(done.aceite_resultado, AceiteResultado::sem_teste);
  EXPECT_EQ(done.resumo, "feito");
}

TEST_F(MissionRules, ResultWithAcceptanceCommandRunsItAndQueuesDependentsAtOnce) {
  mission = started_mission({planned(1, {}, "npm test"), planned(2, {1}), planned(3, {2})}, 1);
  run(ev::agent_started{.tarefa = 1});
  // Even with a single slot, task 2 starts while the acceptance of 1 is still running: testando
  // holds no slot, and a dependent needs the result of its dependency, not its approval.
  EXPECT_EQ(run(ev::task_result{.resumo = "ok", .tarefa = 1, .status = TaskResultStatus::pronta}),
            "stop_task_agent 1, run_acceptance 1, start_task 2, save");
  EXPECT_EQ(task_of(mission, 1).estado, TaskState::testando);
  EXPECT_EQ(task_of(mission, 1).aceite_resultado, std::nullopt);
  // Its dependency, task 2, has only just started, so 3 is not even queued.
  EXPECT_EQ(task_of(mission, 3).estado, TaskState::aguardando);
}

TEST_F(MissionRules, ResourceLimitHoldsBackOnlyTheTasksThatShareIt) {
  mission = started_mission({planned(1, {}, {}, {"porta"}), planned(2, {}, {}, {"porta"}), planned(3)}, 3,
                            {{.nome = "porta", .simultaneas = 1}});
  EXPECT_EQ(task_of(mission, 1).estado, TaskState::preparando);
  // Three slots would hold all the tasks. Task 2 waits because "porta" admits one user and 1 has
  // it, while 3 passes it in the queue.
  EXPECT_EQ(task_of(mission, 2).estado, TaskState::na_fila);
  EXPECT_EQ(task_of(mission, 3).estado, TaskState::preparando);
  EXPECT_EQ(task_waiting_resource(mission, 2), "porta");
  // A failed preparation gives the resource back, so the waiting task starts at once.
  EXPECT_EQ(run(ev::preparation_failed{.motivo = "sem disco", .tarefa = 1}), "start_task 2, save");
  EXPECT_EQ(task_of(mission, 1).motivo, "sem disco");
}

TEST_F(MissionRules, FailingAcceptanceGetsThreeAutomaticAdjustmentsThenStaysInReview) {
  mission = started_mission({planned(1, {}, "npm test"), planned(2, {1})});
  run(ev::agent_started{.tarefa = 1});
  run(ev::task_result{.resumo = "ok", .tarefa = 1, .status = TaskResultStatus::pronta});
  // Starting the dependent before the first failure is what produces the aviso checked in the
  // loop: task 2 was built on a version of 1 that is about to change.
  run(ev::agent_started{.tarefa = 2});
  // The message to the agent carries the exit code and the command, and the same text ends up in
  // the task's ajustes.
  const std::string adjustment =
      "O comando de aceite falhou (código 1). Ajuste o código até ele passar: rode `npm test` e só termine "
      "quando sair com 0.";
  // Each failure sends the task back to work and raises the count; the result at the end of the
  // round puts it into testando again. After round 3 the count is 3 and the task is being tested
  // once more.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const auto effects = run_mission_event(mission, ev::acceptance_result{.codigo = 1, .tarefa = 1});
    EXPECT_EQ(describe(effects), "send_adjustment 1, save");
    EXPECT_EQ(effects.front().texto, adjustment);
    const Task& task = task_of(mission, 1);
    EXPECT_EQ(task.estado, TaskState::trabalhando);
    EXPECT_EQ(task.ajustes_automaticos, static_cast<std::uint32_t>(round));
    EXPECT_EQ(task.aceite_resultado, std::nullopt);
    EXPECT_EQ(task.aviso, "a tarefa 2 já partiu da versão anterior");
    run(ev::task_result{.resumo = "de novo", .tarefa = 1, .status = TaskResultStatus::pronta});
  }
  // The fourth failure finds the count used up, so there is no further adjustment and the failed
  // result stays for the user to see.
  EXPECT_EQ(run(ev::acceptance_result{.codigo = 1, .tarefa = 1}), "save");
  const Task& task = task_of(mission, 1);
  EXPECT_EQ(task.estado, TaskState::em_revisao);
  EXPECT_EQ(task.aceite_resultado, AceiteResultado::falhou);
  EXPECT_EQ(task.aceite_codigo, 1);
  EXPECT_EQ(task.ajustes, std::vector<std::string>(3, adjustment));

  // A manual adjustment starts the automatic count again.
  EXPECT_EQ(run(ev::request_changes{.comentario = "olhe o log", .tarefa = 1}), "send_adjustment 1, save");
  EXPECT_EQ(task_of(mission, 1).ajustes_automaticos, 0u);
  EXPECT_EQ(task_of(mission, 1).ajustes.back(), "olhe o log");
}

TEST_F(MissionRules, AcceptanceOutcomes) {
  // The flag sem_saida matters only together with a failure: code 0 passes with or without output,
  // while code 2 sends the task back to the agent only if the command printed something. A missing
  // code means that the run was interrupted.
  const struct {
    const char* name;
    std::optional<std::int32_t> codigo;
    bool sem_saida;
    TaskState estado;
    std::optional<AceiteResultado> resultado;
    const char* effects;
  } cases[] = {
      {"passes", 0, false, TaskState::em_revisao, AceiteResultado::passou, "save"},
      {"passes silently", 0, true, TaskState::em_revisao, AceiteResultado::passou, "save"},
      {"no code", std::nullopt, false, TaskState::em_revisao, AceiteResultado::interrompido, "save"},
      {"silent failure", 2, true, TaskState::em_revisao, AceiteResultado::falhou, "save"},
      {"failure with output", 2, false, TaskState::trabalhando, std::nullopt, "send_adjustment 1, save"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts over with a new mission, because the previous one has left its task in
    // review or at work.
    mission = started_mission({planned(1, {}, "pnpm test")});
    run(ev::agent_started{.tarefa = 1});
    run(ev::task_result{.tarefa = 1, .status = TaskResultStatus::pronta});
    EXPECT_EQ(run(ev::acceptance_result{.codigo = c.codigo, .tarefa = 1, .sem_saida = c.sem_saida}), c.effects);
    EXPECT_EQ(task_of(mission, 1).estado, c.estado);
    EXPECT_EQ(task_of(mission, 1).aceite_resultado, c.resultado);
  }
}

TEST_F(MissionRules, SilentFailureReasonIsClearedByALaterRun) {
  mission = started_mission({planned(1, {}, "npx vitest")});
  run(ev::agent_started{.tarefa = 1});
  run(ev::task_result{.tarefa = 1, .status = TaskResultStatus::pronta});
  run(ev::acceptance_result{.codigo = 2, .tarefa = 1, .sem_saida = true});
  // The reason names the exit code and hints at a wrong command. The automatic count stays at 0,
  // since a silent failure does not go to the agent.
  EXPECT_EQ(task_of(mission, 1).motivo,
            "o aceite saiu com 2 sem imprimir nada — confira o comando (ex.: npx num projeto pnpm)");
  EXPECT_EQ(task_of(mission, 1).ajustes_automaticos, 0u);
  // The failed task is in review, which is where a rerun is allowed.
  EXPECT_EQ(run(ev::rerun_acceptance{.tarefa = 1}), "run_acceptance 1, save");
  run(ev::acceptance_result{.codigo = 0, .tarefa = 1});
  // A reason from the earlier failure would contradict the passed result, so it must be gone.
  EXPECT_EQ(task_of(mission, 1).motivo, std::nullopt);
  EXPECT_EQ(task_of(mission, 1).aceite_resultado, AceiteResultado::passou);
}

TEST_F(MissionRules, RetryStopsFirstKeepsHistoryAndHearsNoticesAgain) {
  // Task 2 is there to compete for the single slot.
  mission = started_mission({planned(1), planned(2)}, 1);
  run(ev::agent_started{.tarefa = 1});
  run(ev::author_notice{.texto = "  use a API nova \n", .em = 50});
  // Surrounding blanks are trimmed before the notice is stored.
  EXPECT_EQ(mission.avisos.front().texto, "use a API nova");
  // The text is blank apart from a tab and a no-break space, so it counts as empty and the notice
  // is refused.
  EXPECT_EQ(run(ev::author_notice{.texto = " \t\u00a0"}), "");
  const auto delivered = run_mission_event(mission, ev::deliver_notices{.tarefa = 1});
  EXPECT_EQ(describe(delivered), "deliver_notice 1, save");
  EXPECT_EQ(delivered.front().texto, "use a API nova");
  // The first delivery was recorded, so nothing is pending for the task.
  EXPECT_EQ(run(ev::deliver_notices{.tarefa = 1}), "");
  mission_task(mission, 1)->ajustes = {"antes"};
  mission.paralelo = 0;  // keeps the retried task in the queue
  // The agent is still at work and has to be stopped before the task can be queued again. With no
  // slots, neither task starts, which leaves the queued state open to the checks below.
  EXPECT_EQ(run(ev::retry_task{.tarefa = 1, .agente = AgentKind::codex}), "stop_task_agent 1, save");
  const Task& task = task_of(mission, 1);
  EXPECT_EQ(task.estado, TaskState::na_fila);
  EXPECT_EQ(task.plano.agente, AgentKind::codex);
  EXPECT_EQ(task.ajustes, std::vector<std::string>{"antes"});
  // The notice had been delivered to the previous run; the new agent has not heard it, so it is
  // pending again.
  EXPECT_EQ(pending_notices_for_task(mission, 1), std::vector<std::string>{"use a API nova"});
}

TEST_F(MissionRules, UsagePauseFreesTheSlotAndReleaseRequeues) {
  mission = started_mission({planned(1), planned(2)}, 1);
  // A paused task holds no slot, so the waiting task moves in.
  EXPECT_EQ(run(ev::paused_for_usage{.pausa = {.provedor = "anthropic", .pct = 97}, .tarefa = 1}),
            "start_task 2, save");
  EXPECT_EQ(task_of(mission, 1).pausa_uso->provedor, "anthropic");
  // Releasing the pause puts task 1 back in the queue, but 2 now has the only slot. Task 1 starts
  // when 2 exits below.
  EXPECT_EQ(run(ev::continue_despite_usage{.tarefa = 1}), "save");
  EXPECT_EQ(task_of(mission, 1).estado, TaskState::na_fila);
  EXPECT_TRUE(task_of(mission, 1).uso_liberado);
  EXPECT_EQ(task_of(mission, 1).pausa_uso, std::nullopt);
  EXPECT_EQ(run(ev::exited_without_result{.tarefa = 2}), "start_task 1, save");
  EXPECT_EQ(task_of(mission, 2).motivo, "saiu sem resultado");
}

// The three ways out of a usage pause all requeue the task, drop the pause
// and owe it every notice again; they differ in the agent and the release flag.
TEST_F(MissionRules, LeavingAUsagePause) {
  // The model is dropped only when the agent really changes; choosing the same agent keeps "opus".
  // The release flag ends up true when the user goes on or usage is available, and false after a
  // switch, even to the same agent.
  const struct {
    const char* name;
    MissionEvent release;
    AgentKind agente;
    std::optional<std::string> modelo;
    bool uso_liberado;
  } cases[] = {
      {"continue anyway", ev::continue_despite_usage{.tarefa = 1}, AgentKind::claude, "opus", true},
      {"another agent", ev::switch_paused_agent{.tarefa = 1, .agente = AgentKind::codex}, AgentKind::codex,
       std::nullopt, false},
      {"the same agent", ev::switch_paused_agent{.tarefa = 1, .agente = AgentKind::claude}, AgentKind::claude, "opus",
       false},
      {"usage available again", ev::usage_available{.tarefa = 1}, AgentKind::claude, "opus", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlannedTask first = planned(1);
    first.modelo = "opus";
    mission = started_mission({first, planned(2)}, 1);
    run(ev::author_notice{.texto = "use a porta 4000", .em = 9});
    // The first receipt marks the notice as delivered, and the second finds nothing to record.
    // Without this step the check at the end of the loop would prove nothing, as the notice would
    // have been pending all along.
    EXPECT_EQ(run(ev::notices_delivered{.tarefa = 1}), "save");
    EXPECT_EQ(run(ev::notices_delivered{.tarefa = 1}), "");
    // Set by hand so that the switch cases show the flag being cleared and not merely left at
    // false.
    mission_task(mission, 1)->uso_liberado = true;  // released once before
    EXPECT_EQ(run(ev::paused_for_usage{.pausa = {.provedor = "anthropic", .pct = 97}, .tarefa = 1}),
              "start_task 2, save");
    // Just a save, because task 2 took the slot during the pause.
    EXPECT_EQ(describe(run_mission_event(mission, c.release)), "save");
    const Task& task = task_of(mission, 1);
    EXPECT_EQ(task.estado, TaskState::na_fila);
    EXPECT_EQ(task.pausa_uso, std::nullopt);
    EXPECT_EQ(task.plano.agente, c.agente);
    EXPECT_EQ(task.plano.modelo, c.modelo);
    EXPECT_EQ(task.uso_liberado, c.uso_liberado);
    EXPECT_EQ(pending_notices_for_task(mission, 1), std::vector<std::string>{"use a porta 4000"});
  }
}

TEST_F(MissionRules, DependencyMergeRoad) {
  mission = started_mission({planned(1)});
  // The task goes to work with the merge still open: the agent gets its prompt and has to finish
  // joining the dependencies first.
  EXPECT_EQ(run(ev::started_in_dependency_merge{.merges_pendentes = {"zd-7-2"}, .tarefa = 1}), "send_prompt 1, save");
  EXPECT_TRUE(task_of(mission, 1).conflito_dependencias);
  EXPECT_EQ(run(ev::agent_state_changed{.tarefa = 1, .estado = TaskState::esperando_voce}), "save");
  // Reporting the same state twice changes nothing, so there is not even a save.
  EXPECT_EQ(run(ev::agent_state_changed{.tarefa = 1, .estado = TaskState::esperando_voce}), "");
  // A result does not count while the merge is open: the agent is stopped and the task waits with
  // a reason instead of going to review.
  EXPECT_EQ(run(ev::result_with_open_merge{.resumo = "parei", .tarefa = 1}), "stop_task_agent 1, save");
  EXPECT_EQ(task_of(mission, 1).motivo, "merge das dependências não concluído");
  // Resuming replaces the pending merges and markers, can change the agent, and drops the summary
  // of the attempt that stopped.
  EXPECT_EQ(run(ev::resume_dependency_merge{
                .merges_pendentes = {"zd-7-3"}, .marcadores = {"a.txt"}, .tarefa = 1, .agente = AgentKind::opencode}),
            "send_prompt 1, save");
  const Task& task = task_of(mission, 1);
  EXPECT_EQ(task.estado, TaskState::trabalhando);
  EXPECT_EQ(task.resumo, std::nullopt);
  EXPECT_EQ(task.marcadores, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(task.plano.agente, AgentKind::opencode);
  // No stop effect is issued here, unlike for a result with an open merge; the task moves to the
  // conflict state with its own reason.
  EXPECT_EQ(run(ev::dependency_merge_failed{.tarefa = 1}), "save");
  EXPECT_EQ(task_of(mission, 1).estado, TaskState::conflito_nas_dependencias);
  EXPECT_EQ(task_of(mission, 1).motivo, "conflito ao juntar as dependências");
}

TEST_F(MissionRules, MarkReady) {
  mission = started_mission({planned(1, {}, "make check"), planned(2)});
  // Task 1 is still being prepared, and there is no work yet that could be called ready.
  EXPECT_EQ(run(ev::mark_ready{.tarefa = 1}), "");
  run(ev::agent_started{.tarefa = 1});
  // Takes the same road as a result from the agent: the agent is stopped and the acceptance
  // command runs.
  EXPECT_EQ(run(ev::mark_ready{.tarefa = 1}), "stop_task_agent 1, run_acceptance 1, save");
  EXPECT_EQ(task_of(mission, 1).resumo, "marcada pronta por você");
  run(ev::exited_without_result{.tarefa = 2});
  set_global_language(true);
  // The agent of task 2 has already exited, so there is nothing to stop, and without an acceptance
  // command the task goes to review. The summary is written in the language set at that moment.
  EXPECT_EQ(run(ev::mark_ready{.tarefa = 2}), "save");
  EXPECT_EQ(task_of(mission, 2).resumo, "marked ready by you");
  EXPECT_EQ(task_of(mission, 2).estado, TaskState::em_revisao);
}

TEST_F(MissionRules, IgnoredEventsChangeNothing) {
  mission = started_mission({planned(1), planned(2, {1})});
  const Mission before = mission;
  EXPECT_EQ(run(ev::agent_started{.tarefa = 99}), "");
  // A plan that arrives once execution has begun must not replace the running one.
  EXPECT_EQ(run(ev::plan_ready{.tarefas = {planned(5)}}), "");
  // The start of task 1 is issued again without a save: its state already says preparando, so the
  // mission stays equal to the copy.
  EXPECT_EQ(run(ev::resume{}), "start_task 1");
  EXPECT_EQ(mission, before);
  run(ev::cancel{});
  const Mission cancelled = mission;
  // A result that arrives after the cancellation is dropped.
  EXPECT_EQ(run(ev::task_result{.tarefa = 1, .status = TaskResultStatus::pronta}), "");
  EXPECT_EQ(mission, cancelled);
}

TEST_F(MissionRules, StartRefusesAPlanWithABadGraph) {
  // Tasks 1 and 2 wait for each other, so neither could ever start. The plan is accepted, but
  // starting is refused and the mission stays in plano_pronto, where a new plan can replace it.
  run(ev::plan_ready{.tarefas = {planned(1, {2}), planned(2, {1})}});
  EXPECT_EQ(run(ev::start_execution{}), "");
  EXPECT_EQ(mission.estado, MissionState::plano_pronto);
  Mission empty;
  // A plan without tasks is refused at the start in the same way.
  run_mission_event(empty, ev::plan_ready{});
  EXPECT_EQ(describe(run_mission_event(empty, ev::start_execution{})), "");
}

TEST_F(MissionRules, DiscardTakesRunningDependentsAlong) {
  mission = started_mission({planned(1), planned(2, {1}), planned(3, {2}), planned(4)});
  run(ev::agent_started{.tarefa = 1});
  run(ev::task_result{.tarefa = 1, .status = TaskResultStatus::pronta});
  // Task 2 began as soon as 1 delivered its result, so discarding 1 now affects running work.
  EXPECT_EQ(task_of(mission, 2).estado, TaskState::preparando);
  // Refused without force because other tasks depend on 1 and would go with it.
  EXPECT_EQ(run(ev::discard{.tarefa = 1}), "");
  // Only task 2 has an open agent: that of 1 stopped with its result, and 3 had not started. Task
  // 4 is independent and carries on.
  EXPECT_EQ(run(ev::discard{.tarefa = 1, .force = true}), "stop_task_agent 2, save");
  for (std::uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(task_of(mission, id).estado, TaskState::descartada);
  EXPECT_EQ(task_of(mission, 4).estado, TaskState::preparando);
}

TEST_F(MissionRules, CancelStopsOpenAgentsByOrdem) {
  mission = started_mission({planned(1, {}, "t"), planned(2), planned(3), planned(4)});
  // Swapping the ordem of 1 and 4 makes the order of the stops differ from the order of the ids.
  mission_task(mission, 1)->ordem = 4;
  mission_task(mission, 4)->ordem = 1;
  run(ev::agent_started{.tarefa = 1});
  run(ev::task_result{.tarefa = 1, .status = TaskResultStatus::pronta});
  run(ev::agent_started{.tarefa = 2});
  run(ev::task_result{.resumo = "sem acesso", .tarefa = 2, .status = TaskResultStatus::bloqueada});
  EXPECT_EQ(task_of(mission, 2).motivo, "sem acesso");
  // The ordem values are 4:1, 2:2, 3:3 and 1:4. Task 2 is blocked and has no open agent, which
  // leaves 4, 3 and 1. Task 1 is in testando and still gets a stop.
  EXPECT_EQ(run(ev::cancel{}), "stop_task_agent 4, stop_task_agent 3, stop_task_agent 1, save");
  EXPECT_EQ(mission.estado, MissionState::cancelada);
  // Cancelling changes the state of the mission and leaves those of the tasks as they were.
  EXPECT_EQ(task_of(mission, 1).estado, TaskState::testando);
}

// Takes every task of a started mission without acceptance commands to
// aprovada, dependencies first.
void approve_all(Mission& mission) {
  // One pass suffices when dependencies come first in the list. With 1 depending on 2, the first
  // pass finds 1 still waiting and ignores its events, and the second completes it. As many passes
  // as tasks cover even a chain listed backwards, and events for approved tasks do nothing.
  for (std::size_t pass = 0; pass < mission.tarefas.size(); ++pass) {
    for (const Task& task : mission.tarefas) {
      run_mission_event(mission, ev::agent_started{.tarefa = task.id()});
      run_mission_event(mission, ev::task_result{.tarefa = task.id(), .status = TaskResultStatus::pronta});
      run_mission_event(mission, ev::approve{.tarefa = task.id()});
    }
  }
  for (const Task& task : mission.tarefas) ASSERT_EQ(task.estado, TaskState::aprovada);
}

TEST_F(MissionRules, HappyPathFromPlanToCleanup) {
  EXPECT_EQ(run(ev::plan_ready{.tarefas = {planned(1), planned(2, {1})}}), "save");
  EXPECT_EQ(run(ev::start_execution{}), "start_task 1, save");
  EXPECT_EQ(run(ev::agent_started{.tarefa = 1}), "send_prompt 1, save");
  // The dependent starts before task 1 is approved.
  EXPECT_EQ(run(ev::task_result{.tarefa = 1, .status = TaskResultStatus::pronta}),
            "stop_task_agent 1, start_task 2, save");
  EXPECT_EQ(run(ev::approve{.tarefa = 1}), "save");
  EXPECT_EQ(run(ev::agent_started{.tarefa = 2}), "send_prompt 2, save");
  EXPECT_EQ(run(ev::task_result{.tarefa = 2, .status = TaskResultStatus::pronta}), "stop_task_agent 2, save");
  EXPECT_EQ(run(ev::approve{.tarefa = 2}), "save");
  EXPECT_EQ(run(ev::consolidate{}), "prepare_integration, start_consolidation_agent, save");
  EXPECT_EQ(run(ev::consolidation_ready{.resumo = "juntei"}), "run_final_acceptance, save");
  EXPECT_EQ(task_of(mission, 2).estado, TaskState::integrada);
  // The code 3 is a failure, yet the mission becomes consolidada and can be landed below.
  EXPECT_EQ(run(ev::final_acceptance_result{.codigo = 3}), "save");
  EXPECT_EQ(mission.estado, MissionState::consolidada);
  EXPECT_EQ(mission.consolidacao->aceite_codigo, 3);
  EXPECT_TRUE(mission.consolidacao->aceite_rodou);
  EXPECT_EQ(run(ev::land{}), "perform_landing, save");
  EXPECT_EQ(run(ev::landed{}), "perform_cleanup, save");
  // Landing leads into cleanup first; anterior holds the state that cleanup_done will restore.
  EXPECT_EQ(mission.estado, MissionState::limpando);
  EXPECT_EQ(mission.anterior, MissionState::concluida);
  EXPECT_EQ(run(ev::cleanup_done{}), "save");
  EXPECT_EQ(mission.estado, MissionState::concluida);
  EXPECT_EQ(mission.anterior, std::nullopt);
}

TEST_F(MissionRules, DirectMergesWithAConflictThenLandingConflict) {
  // Task 1 depends on 2, so the integration order is 2, 1, 3 and not the order of the ids.
  mission = started_mission({planned(1, {2}), planned(2), planned(3)});
  approve_all(mission);
  run(ev::consolidate{});
  // The agent is still in charge here, so a report of a direct merge is refused.
  EXPECT_EQ(run(ev::task_integrated{.tarefa = 2}), "");
  EXPECT_EQ(run(ev::consolidation_without_agent{}), "integrate_task 2, save");
  // After the switch it is the other way round: the agent's report no longer counts.
  EXPECT_EQ(run(ev::consolidation_ready{.resumo = "x"}), "");
  // Task 1 is approved, but it is not its turn while 2 has not been merged.
  EXPECT_EQ(run(ev::task_integrated{.tarefa = 1}), "");
  EXPECT_EQ(run(ev::task_integrated{.tarefa = 2}), "integrate_task 1, save");
  EXPECT_EQ(run(ev::integration_conflict{.arquivos = {"api.ts"}, .tarefa = 1}), "open_conflict_agent, save");
  EXPECT_EQ(mission.estado, MissionState::conflito_integracao);
  EXPECT_EQ(mission.conflito, (Conflito{.etapa = EtapaConflito::integracao, .arquivos = {"api.ts"}, .tarefa = 1}));
  // The conflict agent is opened again without a save, since nothing in the mission changes.
  EXPECT_EQ(run(ev::resume{}), "open_conflict_agent");
  // A failure during a conflict is recorded but leaves the conflict open, so it can still be
  // resolved.
  EXPECT_EQ(run(ev::operation_failed{.erro = "git saiu com 128"}), "save");
  EXPECT_EQ(mission.estado, MissionState::conflito_integracao);
  // Resolving the conflict counts as the merge of task 1, and the next in order is 3.
  EXPECT_EQ(run(ev::conflict_resolved{}), "integrate_task 3, save");
  EXPECT_EQ(mission.conflito, std::nullopt);
  EXPECT_EQ(task_of(mission, 1).estado, TaskState::integrada);
  EXPECT_EQ(run(ev::task_integrated{.tarefa = 3}), "run_final_acceptance, save");
  EXPECT_EQ(run(ev::consolidation_finished{}), "save");
  // The error from the conflict has survived the merges and the end of the consolidation; it is
  // landing that clears it.
  EXPECT_EQ(mission.erro, "git saiu com 128");
  EXPECT_EQ(run(ev::land{}), "perform_landing, save");
  EXPECT_EQ(mission.erro, std::nullopt);
  EXPECT_EQ(run(ev::landing_conflict{.arquivos = {"README"}}), "open_conflict_agent, save");
  ASSERT_TRUE(mission.conflito);
  EXPECT_EQ(mission.conflito->etapa, EtapaConflito::final);
  EXPECT_EQ(mission.conflito->tarefa, std::nullopt);
  // Aborting at this stage returns to consolidada and keeps the consolidation, which is why land
  // can be sent again right away.
  EXPECT_EQ(run(ev::abort_conflict{}), "save");
  EXPECT_EQ(mission.estado, MissionState::consolidada);
  run(ev::land{});
  run(ev::landing_conflict{.arquivos = {"README"}});
  // A resolved landing conflict counts as landed and goes directly to cleanup.
  EXPECT_EQ(run(ev::conflict_resolved{}), "perform_cleanup, save");
  EXPECT_EQ(mission.anterior, MissionState::concluida);
  EXPECT_EQ(mission.conflito, std::nullopt);
}

TEST_F(MissionRules, AbortingAnIntegrationConflictUndoesTheIntegration) {
  mission = started_mission({planned(1), planned(2)});
  approve_all(mission);
  run(ev::consolidate{});
  run(ev::consolidation_without_agent{});
  // One merge is already in when the conflict comes, so the abort has something to undo.
  run(ev::task_integrated{.tarefa = 1});
  run(ev::integration_conflict{.arquivos = {"x"}, .tarefa = 2});
  EXPECT_EQ(run(ev::abort_conflict{}), "leave_integration, save");
  EXPECT_EQ(mission.estado, MissionState::executando);
  EXPECT_EQ(mission.consolidacao, std::nullopt);
  // Leaving the integration branch loses the merge of task 1, so the task has to be approved again
  // rather than integrada.
  EXPECT_EQ(task_of(mission, 1).estado, TaskState::aprovada);
}

TEST_F(MissionRules, BackToReviewAndItsFailure) {
  mission = started_mission({planned(1)});
  approve_all(mission);
  run(ev::consolidate{});
  run(ev::consolidation_blocked{.motivo = "conflito grande"});
  EXPECT_EQ(mission.estado, MissionState::consolidacao_incompleta);
  EXPECT_EQ(run(ev::back_to_review{}), "leave_integration, save");
  // Remembers the state to return to if leaving the integration fails, as it does next.
  EXPECT_EQ(mission.anterior, MissionState::consolidacao_incompleta);
  EXPECT_EQ(run(ev::operation_failed{.erro = "worktree preso"}), "save");
  EXPECT_EQ(mission.estado, MissionState::consolidacao_incompleta);
  EXPECT_EQ(mission.anterior, std::nullopt);
  EXPECT_EQ(mission.erro, "worktree preso");
  // The record survived the failed attempt, so the agent can be given another instruction. This
  // also clears the error.
  EXPECT_EQ(run(ev::adjust_consolidation{.texto = "tente de novo"}), "send_consolidation_adjustment, save");
  EXPECT_EQ(mission.erro, std::nullopt);
  run(ev::consolidation_ready{.resumo = "ok"});
  run(ev::final_acceptance_result{.codigo = 0});
  // The mission returns to consolidando with its tasks still integrada, which is what lets the
  // second acceptance result in.
  EXPECT_EQ(run(ev::rerun_final_acceptance{}), "run_final_acceptance, save");
  run(ev::final_acceptance_result{.codigo = 0});
  run(ev::back_to_review{});
  EXPECT_EQ(run(ev::back_to_review_done{}), "save");
  EXPECT_EQ(mission.estado, MissionState::executando);
  EXPECT_EQ(mission.consolidacao, std::nullopt);
  // Back in executando the task is approved, ready for another consolidation, and the old record
  // is gone.
  EXPECT_EQ(task_of(mission, 1).estado, TaskState::aprovada);
}

TEST_F(MissionRules, FailuresStepBackToAStableState) {
  mission = started_mission({planned(1)});
  approve_all(mission);
  run(ev::consolidate{});
  // A failure during consolidation gives up the integration and returns to executando with the
  // error kept.
  EXPECT_EQ(run(ev::operation_failed{.erro = "sem worktree"}), "leave_integration, save");
  EXPECT_EQ(mission.estado, MissionState::executando);
  // In executando there is no operation to fail, so the event is refused and the first message
  // stays.
  EXPECT_EQ(run(ev::operation_failed{.erro = "outro"}), "");
  EXPECT_EQ(mission.erro, "sem worktree");
  // Consolidating again works because the step back left the task approved.
  run(ev::consolidate{});
  run(ev::consolidation_ready{});
  run(ev::consolidation_finished{});
  run(ev::land{});
  EXPECT_EQ(run(ev::operation_failed{.erro = "alvo sujo"}), "save");
  // A failed landing does not touch the consolidation, so the mission can try again from here.
  EXPECT_EQ(mission.estado, MissionState::consolidada);
  // Cancelling is no longer possible once the mission is consolidada.
  EXPECT_EQ(run(ev::cancel{}), "");
}

TEST_F(MissionRules, CleanupReturnsToTheStateItCameFrom) {
  mission = started_mission({planned(1)});
  run(ev::cancel{});
  // Set by hand to show that a new cleanup clears an old error.
  mission.erro = "antigo";
  EXPECT_EQ(run(ev::cleanup{}), "perform_cleanup, save");
  EXPECT_EQ(mission.erro, std::nullopt);
  // An interrupted cleanup is issued again as it is, without a save.
  EXPECT_EQ(run(ev::resume{}), "perform_cleanup");
  EXPECT_EQ(run(ev::cleanup_done{}), "save");
  // The cleanup began from cancelada and must not turn the mission into a completed one.
  EXPECT_EQ(mission.estado, MissionState::cancelada);
  run(ev::cleanup{});
  EXPECT_EQ(run(ev::operation_failed{.erro = "pasta em uso"}), "save");
  EXPECT_EQ(mission.estado, MissionState::cancelada);
}

TEST_F(MissionRules, UseConsolidationAgentForAMissionWithoutRecord) {
  mission = started_mission({planned(1), planned(2)});
  approve_all(mission);
  run(ev::consolidate{});
  run(ev::consolidation_without_agent{});
  // Switching to direct merges kept the record, and the event needs a mission without one.
  EXPECT_EQ(run(ev::use_consolidation_agent{}), "");
  mission.consolidacao.reset();  // as loaded from an earlier version's "integrando"
  run(ev::integration_conflict{.arquivos = {"a"}, .tarefa = 1});
  // The conflict is dropped and the agent starts with a fresh record. There is no
  // prepare_integration, because the mission was already merging.
  EXPECT_EQ(run(ev::use_consolidation_agent{}), "start_consolidation_agent, save");
  EXPECT_EQ(mission.estado, MissionState::consolidando);
  EXPECT_EQ(mission.conflito, std::nullopt);
  EXPECT_EQ(mission.consolidacao, Consolidacao{});
}

// A mission loaded from "integrando" or "integrada" has no consolidation
// record; the final acceptance creates the one it needs.
TEST_F(MissionRules, FinalAcceptanceWithoutAConsolidationRecord) {
  mission = started_mission({planned(1)});
  approve_all(mission);
  // States are set directly, because consolidate would have created the record whose absence is
  // tested here.
  mission_task(mission, 1)->estado = TaskState::integrada;
  mission.estado = MissionState::consolidando;
  EXPECT_EQ(run(ev::final_acceptance_result{.codigo = 2, .sem_saida = true}), "save");
  EXPECT_EQ(mission.estado, MissionState::consolidada);
  // The new record holds the outcome of the run and nothing else, with the other fields at their
  // defaults.
  EXPECT_EQ(mission.consolidacao, (Consolidacao{.aceite_codigo = 2, .aceite_sem_saida = true, .aceite_rodou = true}));

  mission.consolidacao.reset();
  mission.erro = "antigo";
  EXPECT_EQ(run(ev::rerun_final_acceptance{}), "run_final_acceptance, save");
  EXPECT_EQ(mission.estado, MissionState::consolidando);
  EXPECT_EQ(mission.erro, std::nullopt);
  // The rerun needs a record too and creates it as sem_agente, so the mission is not taken for one
  // with an agent at work.
  EXPECT_EQ(mission.consolidacao, Consolidacao{.sem_agente = true});
  // Stands for the result of an earlier run, which consolidation_finished has to clear.
  mission.consolidacao->aceite_rodou = true;
  EXPECT_EQ(run(ev::consolidation_finished{}), "save");
  EXPECT_EQ(mission.consolidacao, Consolidacao{.sem_agente = true});
  EXPECT_EQ(task_of(mission, 1).estado, TaskState::integrada);
}

// What `resume` issues again in each state: (mission, expected effects, whether it saves).
TEST_F(MissionRules, ResumeInEachState) {
  auto executing = [] {
    // With one slot, task 1 runs first. Its result leaves it in testando, gives the slot to 2 and
    // queues 3, which depended on it.
    Mission m = started_mission({planned(1, {}, "t"), planned(2), planned(3, {1})}, 1);
    run_mission_event(m, ev::agent_started{.tarefa = 1});
    run_mission_event(m, ev::task_result{.tarefa = 1, .status = TaskResultStatus::pronta});
    // Two more slots make room for 3. Moving it out of the queue changes the mission, so this
    // resume ends in a save; repeating the acceptance of 1 and the start of 2 would not need one.
    m.paralelo = 3;  // raised by the project setting since the last pass
    return m;
  };
  auto consolidating = [](bool agent, bool some_integrated) {
    Mission m = started_mission({planned(1), planned(2)});
    approve_all(m);
    run_mission_event(m, ev::consolidate{});
    if (!agent) run_mission_event(m, ev::consolidation_without_agent{});
    // With task 1 already merged, resume prepares the integration anew and starts over from 1.
    // That turns it back into an approved task and needs a save; with nothing merged yet, the same
    // effects come without one.
    if (some_integrated) run_mission_event(m, ev::task_integrated{.tarefa = 1});
    return m;
  };
  auto in_state = [](MissionState estado) {
    // Only estado is replaced; conflict, anterior and record stay empty. The effects expected for
    // these cases therefore follow from the state alone.
    Mission m = started_mission({planned(1)});
    m.estado = estado;
    return m;
  };
  const struct {
    const char* name;
    Mission mission;
    const char* effects;
  } cases[] = {
      {"executando restarts, re-tests and fills the new slot", executing(),
       "run_acceptance 1, start_task 2, start_task 3, save"},
      {"consolidando with the agent at work", consolidating(true, false), ""},
      {"consolidando by direct merges re-merges from the start", consolidating(false, true),
       "prepare_integration, integrate_task 1, save"},
      {"consolidando by direct merges, nothing merged yet", consolidating(false, false),
       "prepare_integration, integrate_task 1"},
      {"consolidando with nothing left to merge",
       [&] {
         Mission m = consolidating(true, false);
         // Marks both tasks integrada, so only the final acceptance is left to issue again.
         run_mission_event(m, ev::consolidation_ready{});
         return m;
       }(),
       "run_final_acceptance"},
      {"conflito_integracao", in_state(MissionState::conflito_integracao), "open_conflict_agent"},
      {"conflito_final", in_state(MissionState::conflito_final), "open_conflict_agent"},
      {"voltando", in_state(MissionState::voltando), "leave_integration"},
      {"limpando", in_state(MissionState::limpando), "perform_cleanup"},
      {"planejando", Mission{}, ""},
      {"plano_pronto", in_state(MissionState::plano_pronto), ""},
      {"consolidada", in_state(MissionState::consolidada), ""},
      {"consolidacao_incompleta", in_state(MissionState::consolidacao_incompleta), ""},
      {"levando", in_state(MissionState::levando), ""},
      {"concluida", in_state(MissionState::concluida), ""},
      {"cancelada", in_state(MissionState::cancelada), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, so the mission of the case remains available for the comparison below.
    Mission m = c.mission;
    EXPECT_EQ(describe(run_mission_event(m, ev::resume{})), c.effects);
    // Effects without a closing save promise that nothing needs storing, so the mission must be
    // unchanged. This covers the empty lists as well.
    if (!std::string_view(c.effects).ends_with("save")) {
      EXPECT_EQ(m, c.mission);
    }
  }
}

}  // namespace
}  // namespace morvik::maestro
