/*
 * Tests the queries that read a mission without changing it, such as integration order,
 * dependents, resource limits and pending notices, plus the change of a task's agent. Missions are
 * put together by hand in the executing state, so each case can mix task states freely without
 * passing events through the rules.
 */
#include "core/maestro/mission.hpp"

#include <gtest/gtest.h>

#include "core/maestro/mission_test_support.hpp"

namespace morvik::maestro {
namespace {

using test::planned;
using Ids = std::vector<std::uint32_t>;

// A mission with the given tasks in the given states; `ordem` follows plan order
// unless the task says otherwise.
struct PlannedRow {
  PlannedTask plano;
  TaskState estado;
  // Zero means not given; the builder then uses the position in the plan, counted from 1.
  std::uint32_t ordem = 0;
};
Mission executing_mission(std::vector<PlannedRow> rows, std::vector<Recurso> recursos = {}) {
  Mission mission{.estado = MissionState::executando, .recursos = std::move(recursos)};
  std::uint32_t ordem = 0;
  for (PlannedRow& row : rows) {
    ++ordem;
    mission.tarefas.push_back(
        Task{.plano = std::move(row.plano), .ordem = row.ordem ? row.ordem : ordem, .estado = row.estado});
  }
  return mission;
}

TEST(ApprovedTaskIds, DependenciesFirstThenOrdem) {
  // In the first row task 1 has the lower ordem but needs 2, which gives {2, 1}. Inside a cycle no
  // task can go first on dependencies, so ordem alone decides.
  const struct {
    const char* name;
    std::vector<PlannedRow> rows;
    Ids expected;
  } cases[] = {
      {"lower ordem depends on the other",
       {{planned(1, {2}), TaskState::aprovada}, {planned(2), TaskState::aprovada}},
       {2, 1}},
      {"a cycle keeps ordem order",
       {{planned(1, {3}), TaskState::aprovada},
        {planned(2, {1}), TaskState::aprovada},
        {planned(3, {2}), TaskState::aprovada}},
       {1, 2, 3}},
      {"a dependency that is not approved holds nothing back",
       {{planned(1, {2}), TaskState::aprovada}, {planned(2), TaskState::em_revisao}, {planned(3), TaskState::aprovada}},
       {1, 3}},
      {"ordem decides, not plan order",
       {{planned(1), TaskState::aprovada, 3},
        {planned(2), TaskState::aprovada, 1},
        {planned(3), TaskState::integrada, 2}},
       {2, 1}},
      {"a cycle behind a free task",
       {{planned(1, {2}), TaskState::aprovada},
        {planned(2, {1}), TaskState::aprovada},
        {planned(3, {1}), TaskState::aprovada}},
       {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(approved_task_ids(executing_mission(c.rows)), c.expected);
  }
}

TEST(TaskDependents, TransitiveSkippingDiscardedButWalkingThroughThem) {
  // Task 3 reaches 1 only through the discarded 2, so the walk must pass through 2 without listing
  // it. The ordem of 9 then puts 3 behind 4, which keeps its position as ordem: {4, 3}.
  const Mission mission = executing_mission({
      {planned(1), TaskState::em_revisao},
      {planned(2, {1}), TaskState::descartada},
      {planned(3, {2}), TaskState::aguardando, 9},
      {planned(4, {1}), TaskState::trabalhando},
      {planned(5), TaskState::aguardando},
      {planned(6, {6}), TaskState::aguardando},
  });
  EXPECT_EQ(task_dependents(mission, 1), (Ids{4, 3}));
  EXPECT_EQ(task_dependents(mission, 5), Ids{});
  // A task that depends on itself is listed as its own dependent, and the walk still has to end.
  EXPECT_EQ(task_dependents(mission, 6), Ids{6});
  EXPECT_EQ(task_dependents(mission, 42), Ids{});
}

TEST(BlockingResource, CountsRunningUsersAgainstTheLimit) {
  const std::vector<Recurso> recursos = {{.nome = "db", .simultaneas = 2}, {.nome = "porta", .simultaneas = 1}};
  // Task 1 holds one of the two "db" places, so the state of task 2 decides whether task 3 waits.
  // "fantasma" is not declared and must not block, and "porta" has no running user.
  auto queued_third = [&](TaskState second) {
    return executing_mission({{planned(1, {}, {}, {"db"}), TaskState::trabalhando},
                              {planned(2, {}, {}, {"db"}), second},
                              {planned(3, {}, {}, {"fantasma", "db", "porta"}), TaskState::na_fila}},
                             recursos);
  };
  // Waiting for the user still counts as running, so 2 of 2 places are taken. Under testando only
  // 1 is, and nothing blocks.
  EXPECT_EQ(task_waiting_resource(queued_third(TaskState::esperando_voce), 3), "db");
  EXPECT_EQ(task_waiting_resource(queued_third(TaskState::testando), 3), std::nullopt);
  // Task 1 is already running, so it waits for nothing even with "db" full; an unknown id gives
  // nothing either.
  EXPECT_EQ(task_waiting_resource(queued_third(TaskState::preparando), 1), std::nullopt);
  EXPECT_EQ(task_waiting_resource(queued_third(TaskState::preparando), 99), std::nullopt);

  const Mission port = executing_mission(
      {{planned(1, {}, {}, {"porta"}), TaskState::preparando}, {planned(2, {}, {}, {"porta"}), TaskState::na_fila}},
      recursos);
  EXPECT_EQ(task_waiting_resource(port, 2), "porta");
}

TEST(Notices, PendingPerNoticeAndPerTask) {
  Mission mission = executing_mission({{planned(1), TaskState::trabalhando},
                                       {planned(2), TaskState::integrada},
                                       {planned(3), TaskState::descartada},
                                       {planned(4), TaskState::aguardando}});
  // Notice 0 has reached task 1 and notice 1 has reached no one. Tasks 2 and 3 are integrated and
  // discarded, so they are pending for neither.
  mission.avisos = {{.texto = "a", .entregue = {1}}, {.texto = "b"}};
  EXPECT_EQ(notice_pending_tasks(mission, 0), Ids{4});
  EXPECT_EQ(notice_pending_tasks(mission, 1), (Ids{1, 4}));
  // Index 2 is past the two notices and must give an empty list.
  EXPECT_EQ(notice_pending_tasks(mission, 2), Ids{});
  EXPECT_EQ(pending_notices_for_task(mission, 1), std::vector<std::string>{"b"});
  EXPECT_EQ(pending_notices_for_task(mission, 4), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(pending_notices_for_task(mission, 2), std::vector<std::string>{});
  EXPECT_EQ(pending_notices_for_task(mission, 3), std::vector<std::string>{});
  EXPECT_EQ(pending_notices_for_task(mission, 9), std::vector<std::string>{});
}

TEST(SetTaskAgent, AnotherAgentDropsModelAndEffortButKeepsTheType) {
  PlannedTask task{.agente = AgentKind::claude, .tipo = "Média", .modelo = "sonnet", .esforco = Esforco::low};
  // Setting the agent the task already has must leave its model alone; only a real change clears
  // it.
  set_task_agent(task, AgentKind::claude);
  EXPECT_EQ(task.modelo, "sonnet");
  set_task_agent(task, AgentKind::codex);
  EXPECT_EQ(task.agente, AgentKind::codex);
  EXPECT_EQ(task.modelo, std::nullopt);
  EXPECT_EQ(task.esforco, std::nullopt);
  EXPECT_EQ(task.tipo, "Média");
}

}  // namespace
}  // namespace morvik::maestro
