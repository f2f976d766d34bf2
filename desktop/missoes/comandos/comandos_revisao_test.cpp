// The review and consolidation commands as the page sends them, through the
// command frame, on a real repository with real terminals.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/maestro/mission.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/missoes/comandos/comandos_consolidacao.hpp"
#include "desktop/missoes/comandos/comandos_tarefa.hpp"
#include "desktop/missoes/consolidacao/resultado_consolidacao.hpp"
#include "desktop/missoes/motor/supervisor.hpp"
#include "desktop/missoes/tarefa/saida_tarefa.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "desktop/missoes/test_consolidacao.hpp"
#include "desktop/missoes/test_tarefas.hpp"
#include "tests/support/fake_agents.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;
using maestro::TaskState;

struct ReviewCommands : ::testing::Test, test::ConsolidationState {
  morvik::test::FakeAgents fakes;
  comandos::test::TestFrame frame;

  ReviewCommands() {
    w.panes.after_exit = [this](estado::AppState& state, const pty::PtyExit& exit) {
      on_task_pane_exit(w.handle(), state, exit.pane, exit.code, exit.generation);
    };
    frame.app.managed().manage(w.panes.st);
    registrar_comandos_de_tarefas(frame.comandos);
    registrar_comandos_de_consolidacao(frame.comandos);
  }
  ~ReviewCommands() override { w.panes.end_terminals(); }

  std::string call(const std::string& cmd, const std::string& args) {
    const auto answer = frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
    return answer.starts_with("ok ") ? "ok" : answer;
  }
  std::string task_call(const std::string& cmd, std::uint32_t task, const std::string& more = "") {
    return call(cmd, fmt::format(R"({{"mission":{},"task":{}{}}})", id, task, more));
  }

  // A running mission with one task per state, each on a branch of its own;
  // `deps[i]` are the dependencies of task i + 1.
  void executing(const std::vector<TaskState>& states, const std::vector<std::vector<std::uint32_t>>& deps = {}) {
    for (std::uint32_t t = 1; t <= states.size(); ++t) task_branch(t, {{"t" + std::to_string(t) + ".txt", "x\n"}});
    w.change(id, [&](estado::OpenMission& open) {
      open.base_commit = base;
      open.base_branch = "main";
      open.mission.estado = MissionState::executando;
      open.mission.tarefas.clear();
      for (std::uint32_t t = 1; t <= states.size(); ++t) {
        maestro::Task task;
        task.plano = test::planned(t, "Tarefa " + std::to_string(t),
                                   t <= deps.size() ? deps[t - 1] : std::vector<std::uint32_t>{});
        task.ordem = t;
        task.estado = states[t - 1];
        open.mission.tarefas.push_back(std::move(task));
      }
    });
  }

  std::vector<TaskState> states() {
    std::vector<TaskState> out;
    for (const auto& task : w.held(id).mission.tarefas) out.push_back(task.estado);
    return out;
  }
  std::vector<std::string> stored_states() {
    std::vector<std::string> out;
    const auto stored = w.stored();
    for (const auto& task : stored.front().tasks) out.push_back(task.estado);
    return out;
  }
  std::filesystem::path worktree(std::uint32_t task) { return *w.held(id).tarefas_vivas.at(task).worktree; }
};

// Each verdict moves only the task it names, refuses what the review does
// not allow with the page's text, and is stored as it is answered.
TEST_F(ReviewCommands, VerdictsOnTasksUnderReview) {
  executing({TaskState::em_revisao, TaskState::aprovada, TaskState::em_revisao}, {{}, {}, {1}});
  const auto R = TaskState::em_revisao, A = TaskState::aprovada, D = TaskState::descartada;
  const struct {
    const char* name;
    const char* cmd;
    std::uint32_t task;
    const char* args;
    const char* answer;
    std::vector<TaskState> after;
  } steps[] = {
      {"undo an approval that was never given",
       "task_unapprove",
       1,
       "",
       "erro só dá para desfazer a aprovação de uma tarefa aprovada, antes de integrar",
       {R, A, R}},
      {"undo an approval", "task_unapprove", 2, "", "ok", {R, R, R}},
      {"changes asked with nothing written",
       "task_request_changes",
       2,
       R"(,"comentario":" \n ")",
       "erro escreva o que ajustar",
       {R, R, R}},
      {"approve again", "task_approve", 2, R"(,"force":false)", "ok", {R, A, R}},
      {"changes asked of an approved task",
       "task_request_changes",
       2,
       R"(,"comentario":"mais testes")",
       "erro desfaça a aprovação antes de pedir ajuste",
       {R, A, R}},
      {"discard a task others build on",
       "task_discard",
       1,
       R"(,"force":false)",
       "erro descartar também as tarefas 3?",
       {R, A, R}},
      {"discard it confirmed: its dependents go too", "task_discard", 1, R"(,"force":true)", "ok", {D, A, D}},
      {"acceptance rerun on a discarded task",
       "task_run_acceptance",
       1,
       "",
       "erro o aceite só roda numa tarefa em revisão que tenha comando de aceite",
       {D, A, D}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(task_call(step.cmd, step.task, step.args), step.answer);
    EXPECT_EQ(states(), step.after);
  }
  EXPECT_EQ(stored_states(), (std::vector<std::string>{"descartada", "aprovada", "descartada"}));
}

// Running acceptance again runs the task's command in its own pane, in its
// worktree, and records the code and the output where the review reads them.
TEST_F(ReviewCommands, AcceptanceRunsAgainInTheTasksWorktree) {
  executing({TaskState::em_revisao, TaskState::em_revisao});
  w.change(id, [&](estado::OpenMission& open) {
    open.mission.tarefas[0].plano.aceite = "echo verificado em $(basename \"$PWD\"); exit 3";
    open.mission.tarefas[0].aceite_resultado = maestro::AceiteResultado::passou;
    open.mission.tarefas[0].aceite_codigo = 0;
    open.tarefas_vivas[1].painel = fmt::format("tarefa-{}-1", id);
  });
  EXPECT_EQ(task_call("task_run_acceptance", 2),
            "erro o aceite só roda numa tarefa em revisão que tenha comando de aceite")
      << "task 2 has no acceptance command";
  ASSERT_EQ(task_call("task_run_acceptance", 1), "ok");
  // The run is short: on a loaded machine the mission's pass may already have
  // read its end back, and then the failed code sent the task to its agent.
  // Until the run's start is applied the task still shows its review.
  auto task = w.held(id).mission.tarefas[0];
  ASSERT_TRUE(morvik::test::wait_until([&] {
    task = w.held(id).mission.tarefas[0];
    return task.estado == TaskState::testando || task.estado == TaskState::trabalhando;
  })) << maestro::task_state_text(task.estado);
  if (task.estado == TaskState::testando) {
    EXPECT_EQ(task.aceite_codigo, std::nullopt) << "the earlier run's code is forgotten";
  } else {
    ASSERT_FALSE(task.ajustes.empty());
    EXPECT_NE(task.ajustes.back().find("(código 3)"), std::string::npos) << task.ajustes.back();
  }
  const auto code = worktree(1) / kAceiteCodigo;
  // The script's redirection makes the file before it writes the code in it.
  ASSERT_TRUE(morvik::test::wait_until([&] { return !morvik::test::read_file(code).empty(); }))
      << "the acceptance did not run";
  EXPECT_EQ(morvik::test::read_file(code), "3");
  EXPECT_NE(morvik::test::read_file(worktree(1) / kAceiteSaida).find("verificado em 1"), std::string::npos);
}

// The consolidation's own commands refuse a mission that is not where they
// apply, and going back to review leaves the integration and hands the tasks
// back approved.
TEST_F(ReviewCommands, ConsolidationCommandsAndTheWayBackToReview) {
  const auto args = [&](const std::string& more = "") { return fmt::format(R"({{"id":{}{}}})", id, more); };
  consolidating(maestro::Consolidacao{}, std::nullopt);
  EXPECT_EQ(call("missao_rodar_aceite_final", args()), "erro defina o aceite final antes de consolidar");
  w.change(id, [](estado::OpenMission& open) { open.aceite_final = "true"; });
  EXPECT_EQ(call("missao_rodar_aceite_final", args()), "erro o aceite final só roda com a missão consolidada");
  EXPECT_EQ(call("mission_back_to_review", args()), "erro só dá para voltar à revisão com a missão integrada");
  EXPECT_EQ(call("missao_consolidacao_ajuste", args(R"(,"texto":"  ")")), "erro escreva o que ajustar");
  EXPECT_EQ(call("missao_consolidacao_ajuste", args(R"(,"texto":"junte os testes")")),
            "erro só dá para pedir ajuste com a consolidação concluída ou incompleta");
  EXPECT_EQ(state(), MissionState::consolidando);

  // Integrated: the integration worktree holds both tasks' work.
  for (std::uint32_t t : {1u, 2u}) task_branch(t, {{"t" + std::to_string(t) + ".txt", "x\n"}});
  run({{maestro::EffectKind::prepare_integration}});
  const auto integration = w.held(id).integracao;
  ASSERT_TRUE(integration) << "no integration worktree";
  ASSERT_TRUE(std::filesystem::exists(integration->worktree));
  w.change(id, [](estado::OpenMission& open) {
    open.mission.estado = MissionState::consolidada;
    for (auto& task : open.mission.tarefas) task.estado = TaskState::integrada;
  });
  ASSERT_EQ(call("mission_back_to_review", args()), "ok");
  ASSERT_TRUE(morvik::test::wait_until([&] { return state() == MissionState::executando; }))
      << maestro::mission_state_text(state());
  for (const auto& task : w.held(id).mission.tarefas) EXPECT_EQ(task.estado, TaskState::aprovada) << task.id();
  EXPECT_FALSE(std::filesystem::exists(integration->worktree)) << "the integration worktree stayed";
  EXPECT_EQ(w.stored().front().mission.estado, "executando");
}

// Running the final acceptance again on a consolidated mission runs the
// command in the integration worktree and records its code; the mission is
// consolidated again, each time with the newest code.
TEST_F(ReviewCommands, FinalAcceptanceRunsAgainInTheIntegrationWorktree) {
  const auto args = fmt::format(R"({{"id":{}}})", id);
  for (std::uint32_t t : {1u, 2u}) task_branch(t, {{"t" + std::to_string(t) + ".txt", "x\n"}});
  consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
  run({{.kind = maestro::EffectKind::prepare_integration}, {.kind = maestro::EffectKind::integrate_task, .tarefa = 1}});
  ASSERT_EQ(state(), MissionState::consolidada);
  EXPECT_EQ(w.held(id).mission.consolidacao->aceite_rodou, false);

  for (const int code : {3, 0}) {
    SCOPED_TRACE(code);
    w.change(id, [&](estado::OpenMission& open) {
      open.aceite_final = fmt::format("test -e t1.txt && test -e t2.txt && echo final; exit {}", code);
    });
    ASSERT_EQ(call("missao_rodar_aceite_final", args), "ok");
    ASSERT_TRUE(morvik::test::wait_until([&] {
      const auto record = w.held(id).mission.consolidacao;
      return state() == MissionState::consolidada && record->aceite_rodou && record->aceite_codigo == code;
    })) << maestro::mission_state_text(state());
    EXPECT_FALSE(w.held(id).mission.consolidacao->aceite_sem_saida);
    EXPECT_EQ(w.stored().front().mission.estado, "consolidada");
  }
}

// An adjustment asked of a consolidation its agent finished opens the agent
// again in the consolidation pane with the request, the tasks handed back
// approved for it to integrate again.
TEST_F(ReviewCommands, AnAdjustmentReopensTheConsolidationAgentWithTheRequest) {
  for (std::uint32_t t : {1u, 2u}) task_branch(t, {{"t" + std::to_string(t) + ".txt", "x\n"}});
  consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
  run({{.kind = maestro::EffectKind::prepare_integration}, {.kind = maestro::EffectKind::integrate_task, .tarefa = 1}});
  ASSERT_EQ(state(), MissionState::consolidada);
  // As the agent leaves it once its result is taken.
  w.change(id, [](estado::OpenMission& open) { open.mission.consolidacao->sem_agente = false; });
  // The watch sees the reopened agent's input box and lets the request be typed.
  std::filesystem::create_directories(w.st().events_log.parent_path());
  const auto watch = test::watch_agents(w);

  ASSERT_EQ(call("missao_consolidacao_ajuste", fmt::format(R"({{"id":{},"texto":"junte os testes."}})", id)), "ok");
  EXPECT_EQ(state(), MissionState::consolidando);
  for (const auto& task : w.held(id).mission.tarefas) EXPECT_EQ(task.estado, TaskState::aprovada) << task.id();
  ASSERT_TRUE(morvik::test::wait_until([&] {
    return std::ranges::any_of(fakes.typed("claude.consolidacao"), [](const std::string& line) {
      return line.starts_with("Ajuste pedido na consolidação: junte os testes. Commite no branch de integração");
    });
  })) << w.panes.scrollback(pane());
  EXPECT_TRUE(w.st().pty.terminal_exists(pane()));
  EXPECT_EQ(w.stored().front().mission.estado, "consolidando");
}

// A consolidation its agent stopped short of: the adjustment reminds the
// reopened agent why it stopped, ahead of what the user asks.
TEST_F(ReviewCommands, AnAdjustmentAfterAnIncompleteConsolidationTellsTheAgentWhy) {
  for (std::uint32_t t : {1u, 2u}) task_branch(t, {{"t" + std::to_string(t) + ".txt", "x\n"}});
  consolidating(maestro::Consolidacao{}, std::nullopt);
  run({{.kind = maestro::EffectKind::prepare_integration}});
  morvik::test::write_file(std::filesystem::path(w.held(id).integracao->worktree) / kConsolidacaoJson,
                           R"({"status":"bloqueada","resumo":"falta a chave da API"})");
  consolidation_result(w.st(), callbacks, id, false);
  ASSERT_EQ(state(), MissionState::consolidacao_incompleta);
  ASSERT_EQ(w.held(id).mission.consolidacao->motivo, "falta a chave da API");
  std::filesystem::create_directories(w.st().events_log.parent_path());
  const auto watch = test::watch_agents(w);

  ASSERT_EQ(call("missao_consolidacao_ajuste", fmt::format(R"({{"id":{},"texto":"  use a chave de teste.\n"}})", id)),
            "ok");
  EXPECT_EQ(state(), MissionState::consolidando);
  const std::string expected =
      "Ajuste pedido na consolidação: Motivo: falta a chave da API\n\nuse a chave de teste. Commite no branch de "
      "integração";
  ASSERT_TRUE(morvik::test::wait_until([&] {
    return std::ranges::any_of(fakes.prompts("claude.consolidacao"),
                               [&](const std::string& prompt) { return prompt.starts_with(expected); });
  })) << w.panes.scrollback(pane());
}

}  // namespace
}  // namespace morvik::missoes
