/*
 * Runs check_mission_event over tables of missions built by mission_of, each row giving the
 * refusal it expects or none. The first test asks in Portuguese and then in English, and compares
 * the mission with a copy taken beforehand. The second covers the adjustment of a consolidation,
 * where the answer hangs on both the mission's state and its record.
 */
#include "core/maestro/admission.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "core/maestro/mission_test_support.hpp"

namespace morvik::maestro {
namespace {

using test::planned;

// One task in short form. It carries no number, because mission_of derives that from the row's
// place; depende_de refers to those places, so putting a row in the middle of a list means
// renumbering the dependencies and the numbers in the expected texts.
struct Row {
  TaskState estado;
  std::vector<std::uint32_t> depende_de = {};
  std::optional<AceiteResultado> aceite_resultado = std::nullopt;
};

// Numbers the tasks from 1 in row order and uses the same number as ordem: {{falhou}, {aguardando,
// {1}}} becomes a failed task 1 and a waiting task 2 that depends on it. The consolidation record
// is not set here; a test that needs one assigns it afterwards.
Mission mission_of(MissionState estado, std::vector<Row> rows) {
  Mission mission{.estado = estado};
  std::uint32_t id = 0;
  for (const Row& row : rows) {
    ++id;
    mission.tarefas.push_back(Task{.plano = planned(id, row.depende_de),
                                   .ordem = id,
                                   .estado = row.estado,
                                   .aceite_resultado = row.aceite_resultado});
  }
  return mission;
}

TEST(CheckMissionEvent, RefusalsAndConfirmations) {
  using enum TaskState;
  const auto executando = MissionState::executando;
  // In the discard row with dependents, tasks 2 and 3 depend on 1, and 4 depends on 3. The text
  // must say "2, 4": 3 is already discarded and goes unlisted, yet 4 is still reached through it.
  // In the first consolidate row tasks 1 and 3 are approved and discarded, which leaves 2, 4 and
  // 5. The rows with no refusal matter as much, since they show where a check must stay silent,
  // such as an unknown task or a confirmed event.
  const struct {
    const char* name;
    Mission mission;
    MissionEvent event;
    std::optional<std::string> pt;
    std::optional<std::string> en;
  } cases[] = {
      {"approve after a failed acceptance", mission_of(executando, {{em_revisao, {}, AceiteResultado::falhou}}),
       ev::approve{.tarefa = 1}, "aceite falhou; confirme para aprovar mesmo assim",
       "verification failed; confirm to approve anyway"},
      {"approve after an interrupted acceptance",
       mission_of(executando, {{em_revisao, {}, AceiteResultado::interrompido}}), ev::approve{.tarefa = 1},
       "aceite falhou; confirme para aprovar mesmo assim", "verification failed; confirm to approve anyway"},
      {"approve confirmed", mission_of(executando, {{em_revisao, {}, AceiteResultado::falhou}}),
       ev::approve{.tarefa = 1, .force = true}, std::nullopt, std::nullopt},
      {"approve without a test", mission_of(executando, {{em_revisao, {}, AceiteResultado::sem_teste}}),
       ev::approve{.tarefa = 1}, std::nullopt, std::nullopt},
      {"approve with no result yet", mission_of(executando, {{em_revisao}}), ev::approve{.tarefa = 1}, std::nullopt,
       std::nullopt},
      {"approve an unknown task", mission_of(executando, {{em_revisao}}), ev::approve{.tarefa = 9}, std::nullopt,
       std::nullopt},
      {"changes on an approved task", mission_of(executando, {{aprovada}}), ev::request_changes{.tarefa = 1},
       "desfaça a aprovação antes de pedir ajuste", "undo approval before requesting changes"},
      {"changes on a working task", mission_of(executando, {{trabalhando}}), ev::request_changes{.tarefa = 1},
       std::nullopt, std::nullopt},
      {"discard with dependents",
       mission_of(executando, {{falhou}, {aguardando, {1}}, {descartada, {1}}, {aguardando, {3}}}),
       ev::discard{.tarefa = 1}, "descartar também as tarefas 2, 4?", "discard tasks 2, 4 too?"},
      {"discard confirmed", mission_of(executando, {{falhou}, {aguardando, {1}}}),
       ev::discard{.tarefa = 1, .force = true}, std::nullopt, std::nullopt},
      {"discard with only discarded dependents", mission_of(executando, {{em_revisao}, {descartada, {1}}}),
       ev::discard{.tarefa = 1}, std::nullopt, std::nullopt},
      {"discard of a task that cannot be discarded", mission_of(executando, {{trabalhando}, {aguardando, {1}}}),
       ev::discard{.tarefa = 1}, std::nullopt, std::nullopt},
      {"consolidate with tasks left",
       mission_of(executando, {{aprovada}, {em_revisao}, {descartada}, {aguardando}, {em_revisao}}), ev::consolidate{},
       "aprove ou descarte todas as tarefas antes de consolidar (falta: 2, 4, 5)",
       "approve or discard every task before consolidating (remaining: 2, 4, 5)"},
      {"consolidate with nothing approved, tasks left", mission_of(executando, {{em_revisao}}), ev::consolidate{},
       "aprove ou descarte todas as tarefas antes de consolidar (falta: 1)",
       "approve or discard every task before consolidating (remaining: 1)"},
      {"consolidate with everything discarded", mission_of(executando, {{descartada}, {descartada}}), ev::consolidate{},
       "nenhuma tarefa aprovada para consolidar", "no approved tasks to consolidate"},
      {"consolidate ready", mission_of(executando, {{descartada}, {aprovada}}), ev::consolidate{}, std::nullopt,
       std::nullopt},
      {"consolidate while consolidating", mission_of(MissionState::consolidando, {{em_revisao}}), ev::consolidate{},
       std::nullopt, std::nullopt},
      {"adjust without a record", mission_of(MissionState::consolidada, {{integrada}}),
       ev::adjust_consolidation{.texto = "x"}, "a consolidação não tem agente aberto para ajustar",
       "consolidation has no open agent to make changes"},
      {"cleanup is never checked", mission_of(MissionState::executando, {}), ev::cleanup{}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy is taken before either call, so the comparison at the end of the round catches a
    // change made by the Portuguese or the English one.
    const Mission before = c.mission;
    set_global_language(false);
    EXPECT_EQ(check_mission_event(c.mission, c.event), c.pt);
    // The text is chosen when the check runs, so the same event has to be asked again after the
    // switch.
    set_global_language(true);
    EXPECT_EQ(check_mission_event(c.mission, c.event), c.en);
    EXPECT_EQ(c.mission, before);
  }
  // The loop leaves English set; the language is global and would carry over into later tests.
  set_global_language(false);
}

// Crosses the two settled states with a record that has no agent and one that does not say so: the
// first is refused, the second accepted. The last row has no record at all but is still
// consolidating, so it must pass, which shows that the state is looked at before the record.
TEST(CheckMissionEvent, ConsolidationAdjustmentNeedsItsAgent) {
  set_global_language(false);
  const std::optional<std::string> refused = "a consolidação não tem agente aberto para ajustar";
  const struct {
    MissionState estado;
    std::optional<Consolidacao> record;
    std::optional<std::string> expected;
  } cases[] = {
      {MissionState::consolidacao_incompleta, Consolidacao{.sem_agente = true}, refused},
      {MissionState::consolidacao_incompleta, Consolidacao{}, std::nullopt},
      {MissionState::consolidada, Consolidacao{.sem_agente = true}, refused},
      {MissionState::consolidada, Consolidacao{}, std::nullopt},
      {MissionState::consolidando, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(mission_state_text(c.estado));
    Mission mission = mission_of(c.estado, {{TaskState::integrada}});
    // Assigned in each round, with none for the last row, so the mission holds exactly the record
    // its row names.
    mission.consolidacao = c.record;
    EXPECT_EQ(check_mission_event(mission, ev::adjust_consolidation{.texto = "x"}), c.expected);
  }
}

}  // namespace
}  // namespace morvik::maestro
