/*
 * Drives the two acceptance commands through the mission command layer and checks each result in
 * four places: the returned view, the held mission, the stored row and the emitted events. The
 * fixture puts one mission in execution with task 2 in review and task 1 not, so both sides of the
 * review rule can be tried on it. Refusals must leave the event count as it was.
 */
#include "desktop/missoes/dados/aceites.hpp"

#include <gtest/gtest.h>

#include "core/maestro/acceptance_checks.hpp"
#include "core/maestro/mission_rules.hpp"
#include "desktop/missoes/comandos/comandos_missao.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "tests/support/language.hpp"

namespace morvik::missoes {
namespace {

using maestro::TaskState;
using test::MissionWorld;

// The guard comes first because the expected texts are the Portuguese ones, and `w` must stand
// before `callbacks`, whose initializer uses its handle.
struct Acceptance : ::testing::Test {
  morvik::test::LanguageGuard pt{false};
  MissionWorld w;
  MissionCallbacks callbacks = mission_callbacks(w.handle());
  std::int64_t id = 0;

  Acceptance() {
    id = w.add_mission();
    // Task 2 is put in review by assignment, without running an agent; task 1 keeps the state the
    // start event gave it.
    w.change(id, [](estado::OpenMission& m) {
      maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{test::planned(1, "a"), test::planned(2, "b")}});
      maestro::run_mission_event(m.mission, maestro::ev::start_execution{});
      maestro::mission_task(m.mission, 2)->estado = TaskState::em_revisao;
    });
  }

  // Counts every "mission-changed" since the world was made, so tests compare totals, not
  // differences.
  std::size_t changes() { return w.ui().payloads("mission-changed").size(); }
};

TEST_F(Acceptance, TheFinalCommandIsTrimmedCheckedAndStoredInAnyState) {
  const auto view = missao_aceite_final(w.st(), callbacks, id, "  npm test  ");
  ASSERT_TRUE(view) << view.error().texto;
  EXPECT_EQ(view->aceite_final, "npm test");
  EXPECT_EQ(w.stored().front().mission.aceite_final, "npm test");
  ASSERT_EQ(changes(), 1u);
  EXPECT_EQ(w.ui().payloads("mission-changed").front()["aceite_final"], "npm test");

  // The lock file appears only now: the first command was accepted without it, and from here the
  // project counts as a pnpm one, which makes `npx` a refusal.
  morvik::test::write_file(w.repo / "pnpm-lock.yaml", "");
  struct Case {
    const char* command;
    std::string error;
  };
  // The second expected text comes from the checker itself, so the case proves that its message
  // reaches the caller unchanged, whatever its wording.
  const Case refused[] = {
      {" \t ", "escreva o comando do aceite final"},
      {"npm run build; npx vitest",
       *maestro::check_final_acceptance_command("npm run build; npx vitest", workspace::PackageManager::pnpm)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.command);
    const auto answer = missao_aceite_final(w.st(), callbacks, id, c.command);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().texto, c.error);
  }
  // Still the value from the accepted call: neither refusal touched the held mission.
  EXPECT_EQ(w.held(id).aceite_final, "npm test");
  EXPECT_EQ(changes(), 1u) << "a refusal emits nothing";
  EXPECT_EQ(missao_aceite_final(w.st(), callbacks, id + 1, "npm test").error().texto, "missão não está aberta");
}

TEST_F(Acceptance, ATaskCommandChangesOnlyInReview) {
  struct Case {
    std::uint32_t task;
    const char* command;
    const char* error;
  };
  // Each case passes the checks before the one it targets: the blank command goes to task 2, the
  // one in review, so only its blankness can refuse it.
  const Case refused[] = {
      {9, "npm test", "tarefa 9 não existe"},
      {1, "npm test", "o aceite só pode ser editado numa tarefa em revisão"},
      {2, "  ", "escreva o comando do aceite"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.error);
    const auto answer = missao_tarefa_aceite(w.st(), callbacks, id, c.task, c.command);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().texto, c.error);
  }
  EXPECT_EQ(changes(), 0u);

  // Not checked against the package manager, and nothing runs.
  morvik::test::write_file(w.repo / "pnpm-lock.yaml", "");
  // `npx` is refused as a final command in a pnpm project but accepted for a task, still trimmed
  // to "npx jest".
  const auto view = missao_tarefa_aceite(w.st(), callbacks, id, 2, "  npx jest ");
  ASSERT_TRUE(view) << view.error().texto;
  const auto held = w.held(id);
  const auto& task = *maestro::mission_task(held.mission, 2);
  EXPECT_EQ(task.plano.aceite, "npx jest");
  EXPECT_EQ(task.estado, TaskState::em_revisao);
  // Index 1 is task 2, since the plan listed the tasks as 1, 2.
  EXPECT_EQ(view->tarefas[1].aceite, "npx jest");
  EXPECT_EQ(w.stored().front().tasks[1].aceite, "npx jest");
  EXPECT_EQ(changes(), 1u);
}

}  // namespace
}  // namespace morvik::missoes
