// Every event against every mission state, task state and consolidation mode:
// outside the states where its rule applies an event yields nothing and
// leaves the mission exactly as it was.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "core/maestro/mission_rules.hpp"
#include "core/maestro/mission_test_support.hpp"

namespace morvik::maestro {
namespace {

using test::planned;
using enum TaskState;
using MS = MissionState;

// How the mission is being consolidated: no record at all, a record with the agent at work, or one
// with sem_agente set.
enum class Record { absent, agent, direct };

// Task 1 is the subject; task 2 depends on it but is discarded, so it
// neither blocks the consolidation nor needs confirming in a discard. Every
// field holds a value other than its default, so a refused event that resets
// one shows up.
Mission fixture(MS estado, TaskState task_state, Record record) {
  Mission mission{.id = 3, .estado = estado, .erro = "falha anterior", .paralelo = 3};
  mission.tarefas.push_back(Task{.plano = planned(1, {}, "npm test", {"db"}),
                                 .ordem = 1,
                                 .estado = task_state,
                                 .resumo = "feito em parte",
                                 .motivo = "merge das dependências não concluído",
                                 .base_tarefa = "abc123",
                                 .aceite_resultado = AceiteResultado::falhou,
                                 .aceite_codigo = 4,
                                 .ajustes = {"ajuste 1"},
                                 .ajustes_automaticos = 1,
                                 .aviso = "a tarefa 2 já partiu da versão anterior",
                                 .pausa_uso = PausaUso{.provedor = "anthropic", .janela = "5h", .pct = 91.5},
                                 .uso_liberado = true,
                                 .conflito_dependencias = true,
                                 .merges_pendentes = {"zd-3-9"},
                                 .marcadores = {"a.txt"}});
  mission.tarefas.back().plano.modelo = "opus";
  // Being discarded, this task is not approved and not waiting either, so the outcome of an event
  // hangs on the state of task 1.
  mission.tarefas.push_back(Task{.plano = planned(2, {1}), .ordem = 2, .estado = descartada});
  mission.recursos.push_back({.nome = "db", .descricao = "banco local", .simultaneas = 2});
  // Delivered to task 2 but not to task 1, so deliver_notices and notices_delivered have something
  // to do for the subject.
  mission.avisos.push_back({.texto = "aviso", .em = 1, .entregue = {2}});
  // Both modes share these leftovers of an earlier round and differ only in sem_agente.
  const Consolidacao record_fields{.resumo = "juntei", .motivo = "parou", .aceite_codigo = 1, .aceite_rodou = true};
  if (record == Record::agent) mission.consolidacao = record_fields;
  if (record == Record::direct) {
    mission.consolidacao = record_fields;
    mission.consolidacao->sem_agente = true;
  }
  // Conflict and anterior are filled in just for the states that use them, so the rules that read
  // them have real values to work on.
  if (estado == MS::conflito_integracao) mission.conflito = Conflito{.arquivos = {"a"}, .tarefa = 1};
  if (estado == MS::conflito_final) mission.conflito = Conflito{.etapa = EtapaConflito::final, .arquivos = {"a"}};
  if (estado == MS::voltando) mission.anterior = MS::consolidada;
  if (estado == MS::limpando) mission.anterior = MS::concluida;
  return mission;
}

// Builds one event for each index of kEventNames, so the order of the cases has to follow that
// table. A new event needs its own case here and in expected, because an index above 47 turns into
// operation_failed.
MissionEvent sample(std::size_t kind, std::uint32_t tarefa) {
  switch (kind) {
    case 0: return ev::plan_ready{.tarefas = {planned(1)}};
    case 1: return ev::start_execution{};
    case 2: return ev::cancel{};
    case 3: return ev::agent_started{.tarefa = tarefa};
    case 4: return ev::preparation_failed{.motivo = "x", .tarefa = tarefa};
    case 5: return ev::started_in_dependency_merge{.merges_pendentes = {"b"}, .tarefa = tarefa};
    case 6: return ev::dependency_merge_failed{.tarefa = tarefa};
    case 7: return ev::resume_dependency_merge{.merges_pendentes = {"b"}, .marcadores = {"f"}, .tarefa = tarefa};
    // Reports a state other than trabalhando, so that it is a change for a working task. A report
    // of the current state would do nothing, which is why expected leaves out esperando_voce.
    case 8: return ev::agent_state_changed{.tarefa = tarefa, .estado = esperando_voce};
    case 9: return ev::author_notice{.texto = "novo", .em = 2};
    case 10: return ev::deliver_notices{.tarefa = tarefa};
    case 11: return ev::notices_delivered{.tarefa = tarefa};
    case 12: return ev::task_result{.resumo = "r", .tarefa = tarefa, .status = TaskResultStatus::pronta};
    case 13: return ev::result_with_open_merge{.resumo = "r", .tarefa = tarefa};
    case 14: return ev::exited_without_result{.tarefa = tarefa};
    case 15: return ev::retry_task{.tarefa = tarefa};
    case 16: return ev::paused_for_usage{.pausa = {.provedor = "p"}, .tarefa = tarefa};
    case 17: return ev::continue_despite_usage{.tarefa = tarefa};
    case 18: return ev::switch_paused_agent{.tarefa = tarefa, .agente = AgentKind::codex};
    case 19: return ev::usage_available{.tarefa = tarefa};
    case 20: return ev::mark_ready{.tarefa = tarefa};
    case 21: return ev::resume{};
    case 22: return ev::acceptance_result{.codigo = 0, .tarefa = tarefa};
    case 23: return ev::rerun_acceptance{.tarefa = tarefa};
    // The subject carries a failed acceptance with code 4. With force set, the table expects the
    // approval to go through in em_revisao all the same.
    case 24: return ev::approve{.tarefa = tarefa, .force = true};
    case 25: return ev::unapprove{.tarefa = tarefa};
    case 26: return ev::request_changes{.comentario = "c", .tarefa = tarefa};
    case 27: return ev::discard{.tarefa = tarefa, .force = true};
    case 28: return ev::consolidate{};
    case 29: return ev::consolidation_ready{.resumo = "r"};
    case 30: return ev::consolidation_blocked{.motivo = "m"};
    case 31: return ev::consolidation_without_agent{};
    case 32: return ev::final_acceptance_result{.codigo = 1};
    case 33: return ev::consolidation_finished{};
    case 34: return ev::adjust_consolidation{.texto = "t"};
    case 35: return ev::rerun_final_acceptance{};
    case 36: return ev::task_integrated{.tarefa = tarefa};
    case 37: return ev::integration_conflict{.arquivos = {"a"}, .tarefa = tarefa};
    case 38: return ev::use_consolidation_agent{};
    case 39: return ev::back_to_review{};
    case 40: return ev::back_to_review_done{};
    case 41: return ev::land{};
    case 42: return ev::landed{};
    case 43: return ev::landing_conflict{.arquivos = {"a"}};
    case 44: return ev::conflict_resolved{};
    case 45: return ev::abort_conflict{};
    case 46: return ev::cleanup{};
    case 47: return ev::cleanup_done{};
    default: return ev::operation_failed{.erro = "e"};
  }
}

enum class Expect { nothing, applies, maybe };

// Two overloads let the callers write plain braced lists; the type of the first argument picks the
// set.
bool among(TaskState s, std::set<TaskState> states) { return states.contains(s); }
bool among(MS s, std::set<MS> states) { return states.contains(s); }

// Where each rule applies, for the fixture above, written from the
// transition table rather than from the rules' code.
Expect expected(std::size_t kind, MS m, TaskState t, Record r) {
  const bool exec = m == MS::executando;
  // Rules for a single task need the mission in executando as well as the task in one of the given
  // states. A task in testando while the mission is consolidando therefore expects nothing.
  auto task_rule = [&](std::set<TaskState> states) {
    return exec && among(t, states) ? Expect::applies : Expect::nothing;
  };
  auto when = [](bool applies) { return applies ? Expect::applies : Expect::nothing; };
  const std::set<TaskState> running = {preparando, trabalhando, esperando_voce};
  const std::set<TaskState> stuck = {bloqueada, falhou, preparo_falhou, conflito_nas_dependencias};
  // Retrying and marking ready cover the stuck tasks and those with an agent at work, but not
  // preparando.
  std::set<TaskState> retryable = stuck;
  retryable.insert({trabalhando, esperando_voce});
  switch (kind) {
    // A plan can still be replaced while it waits for the start.
    case 0: return when(among(m, {MS::planejando, MS::plano_pronto}));
    case 1: return when(m == MS::plano_pronto);
    case 2: return when(among(m, {MS::planejando, MS::plano_pronto, MS::executando, MS::consolidando}));
    case 3:
    case 4:
    case 5:
    case 16: return task_rule({preparando});
    case 6: return task_rule({trabalhando});
    case 7: return task_rule({bloqueada});
    case 8: return task_rule({trabalhando});
    case 9: return when(exec);
    case 10: return task_rule({trabalhando});
    // Wider than deliver_notices: the receipt is accepted in whatever state the task is, unless it
    // is discarded or integrated.
    case 11: return when(exec && !among(t, {descartada, integrada}));
    case 12:
    case 13: return task_rule({trabalhando, esperando_voce});
    case 14: return task_rule(running);
    case 15:
    case 20: return task_rule(retryable);
    case 17:
    case 18:
    case 19: return task_rule({pausada_por_uso});
    case 21:
      if (among(m, {MS::conflito_integracao, MS::conflito_final, MS::voltando, MS::limpando})) return Expect::applies;
      // What resume does here depends on the tasks and the record together, so this table makes no
      // promise. ResumeInEachState in the other test checks these two states case by case.
      return among(m, {MS::executando, MS::consolidando}) ? Expect::maybe : Expect::nothing;
    case 22: return task_rule({testando});
    case 23:
    case 24:
    case 26: return task_rule({em_revisao});
    case 25: return task_rule({aprovada});
    case 27: return task_rule({bloqueada, falhou, preparo_falhou, conflito_nas_dependencias, em_revisao});
    // Task 2 is discarded, so the approval of task 1 is enough to consolidate.
    case 28: return when(exec && t == aprovada);
    case 29:
    case 30:
    // With no approved task left, the agent's part is over and its reports come too late.
    case 31: return when(m == MS::consolidando && r == Record::agent && t == aprovada);
    case 32:
    // The counterpart of the three cases above: the acceptance is awaited exactly when task 1 is
    // not approved, whatever its other state and whatever the record.
    case 33: return when(m == MS::consolidando && t != aprovada);
    case 34: return when(among(m, {MS::consolidada, MS::consolidacao_incompleta}) && r == Record::agent);
    case 35: return when(m == MS::consolidada);
    case 36:
    // A missing record counts as direct merging, hence the test against agent rather than for
    // direct.
    case 37: return when(m == MS::consolidando && r != Record::agent && t == aprovada);
    case 38: return when(among(m, {MS::consolidando, MS::conflito_integracao}) && r == Record::absent);
    case 39: return when(among(m, {MS::consolidada, MS::consolidacao_incompleta}));
    case 40: return when(m == MS::voltando);
    case 41: return when(m == MS::consolidada);
    case 42:
    case 43: return when(m == MS::levando);
    case 44:
    case 45: return when(among(m, {MS::conflito_integracao, MS::conflito_final}));
    case 46: return when(among(m, {MS::concluida, MS::cancelada}));
    case 47: return when(m == MS::limpando);
    default:
      // operation_failed applies where an operation or a conflict is open. levando is included,
      // though resume issues nothing there.
      return when(among(
          m, {MS::consolidando, MS::conflito_integracao, MS::voltando, MS::levando, MS::conflito_final, MS::limpando}));
  }
}

TEST(MissionRulesTable, EventsApplyOnlyInTheirStates) {
  int applied = 0;
  for (std::size_t kind = 0; kind < test::kEventNames.size(); ++kind) {
    for (int m = 0; m < kMissionStateCount; ++m) {
      for (int t = 0; t < kTaskStateCount; ++t) {
        for (Record r : {Record::absent, Record::agent, Record::direct}) {
          const auto mission_state = static_cast<MS>(m);
          const auto task_state = static_cast<TaskState>(t);
          // Kept as a lambda because the streamed message is evaluated only when an assertion
          // fails, which spares the formatting in all the passing combinations.
          auto where = [&] {
            return fmt::format("{} in {} with task {}, record {}", test::kEventNames[kind],
                               mission_state_text(mission_state), task_state_text(task_state), static_cast<int>(r));
          };
          // A new fixture for every combination, so that one event's changes cannot leak into the
          // next.
          Mission mission = fixture(mission_state, task_state, r);
          const Mission before = mission;
          const auto effects = run_mission_event(mission, sample(kind, 1));
          switch (expected(kind, mission_state, task_state, r)) {
            case Expect::nothing:
              // A refusal has to show in both ways: no effects, and a mission equal to the copy
              // taken before the event.
              ASSERT_TRUE(effects.empty()) << where() << ": " << test::describe(effects);
              ASSERT_EQ(mission, before) << where();
              break;
            case Expect::applies:
              // An applied event yields at least the save, so an empty list means that the rule
              // did not run.
              ASSERT_FALSE(effects.empty()) << where();
              ++applied;
              break;
            case Expect::maybe: break;
          }
          // Work issued again without a save leaves the mission as it was.
          if (!effects.empty() && effects.back().kind != EffectKind::save) {
            ASSERT_EQ(mission, before) << where();
          }
        }
      }
    }
  }
  // Guards against a table that expects nothing anywhere and would pass without testing a single
  // rule.
  EXPECT_GT(applied, 0);
}

bool names_task(const MissionEvent& event) {
  return std::visit(
      [](const auto& e) {
        // Inside the generic lambda the type is dependent, so an event without the member gives
        // false instead of a compile error. plan_ready has tarefas, not tarefa, and does not
        // count.
        return requires { e.tarefa; };
      },
      event);
}

TEST(MissionRulesTable, EventsForAnUnknownTaskNeverApply) {
  int checked = 0;
  for (std::size_t kind = 0; kind < test::kEventNames.size(); ++kind) {
    // No task has the id 99. Events that concern the mission as a whole are skipped, since the id
    // makes no difference to them.
    if (!names_task(sample(kind, 99))) continue;
    for (int m = 0; m < kMissionStateCount; ++m) {
      for (int t = 0; t < kTaskStateCount; ++t) {
        auto where = [&] {
          return fmt::format("{} in {} with task {}", test::kEventNames[kind], mission_state_text(static_cast<MS>(m)),
                             task_state_text(static_cast<TaskState>(t)));
        };
        // Direct mode, so that in consolidando the merge reports are refused for their unknown id
        // and not because an agent does the merging.
        Mission mission = fixture(static_cast<MS>(m), static_cast<TaskState>(t), Record::direct);
        const Mission before = mission;
        ASSERT_TRUE(run_mission_event(mission, sample(kind, 99)).empty()) << where();
        ASSERT_EQ(mission, before) << where();
        ++checked;
      }
    }
  }
  // The sample events with a tarefa are kinds 3 to 8 (6), 10 to 20 (11), 22 to 27 (6), 36 and 37
  // (2), 25 in all. A new event with that member makes this fail until the number is raised.
  EXPECT_EQ(checked, 25 * kMissionStateCount * kTaskStateCount);
}

}  // namespace
}  // namespace morvik::maestro
