/*
 * Checks closing a mission against a real store: which panes come back and in what order, which
 * states turn into cancelled, and that a failed save leaves the held mission equal to its earlier
 * value. The stored row is read with plain SQL, so the result does not depend on the loading code.
 */
#include "desktop/missoes/dados/fechamento.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/maestro/mission_rules.hpp"
#include "desktop/missoes/test_missoes.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;
using test::MissionWorld;

// The stored state and tab flag, as "estado aba".
std::string stored_row(MissionWorld& w, std::int64_t id) {
  // Takes the store lock itself, so a caller must not hold it at that moment.
  auto store = w.st().store.lock();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(store->connection(), "SELECT estado, aba_aberta FROM mission WHERE id = ?", -1, &stmt, nullptr);
  sqlite3_bind_int64(stmt, 1, id);
  // Stays "none" when no row has this id, which no expected value matches.
  std::string row = "none";
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    row = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + " " +
          std::to_string(sqlite3_column_int(stmt, 1));
  }
  sqlite3_finalize(stmt);
  return row;
}

// The table runs in one world with a new mission for each case, which is why the expected texts
// carry "<id>" until the real id is known.
TEST(CloseMission, ListsTheMissionsPanesAndCancelsOnlyWhatIsUnderWay) {
  MissionWorld w;
  struct Case {
    const char* name;
    MissionState state;
    bool consolidation;
    std::vector<std::string> panes;  // "<id>" stands for the mission id
    std::string stored;
  };
  const Case cases[] = {
      {"executing",
       MissionState::executando,
       false,
       {"maestro-<id>-m", "tarefa-b", "tarefa-c", "tarefa-a"},
       "cancelada 0"},
      {"consolidating",
       MissionState::consolidando,
       true,
       {"maestro-<id>-m", "tarefa-b", "tarefa-c", "tarefa-a", "consolidacao-<id>"},
       "cancelada 0"},
      {"final conflict",
       MissionState::conflito_final,
       true,
       {"missao-<id>-conflito", "consolidacao-<id>"},
       "conflito_final 0"},
      {"concluded with a consolidation", MissionState::concluida, true, {"consolidacao-<id>"}, "concluida 0"},
      {"concluded without one", MissionState::concluida, false, {}, "concluida 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = w.add_mission();
    // Replaces the first "<id>" only; a text without it, such as "tarefa-a", comes back unchanged.
    const auto with_id = [&](std::string text) {
      if (const auto at = text.find("<id>"); at != std::string::npos) text.replace(at, 4, std::to_string(id));
      return text;
    };
    w.change(id, [&](estado::OpenMission& m) {
      maestro::run_mission_event(
          m.mission, maestro::ev::plan_ready{{test::planned(1, "a"), test::planned(2, "b"), test::planned(3, "c")}});
      // Plan order 1, 2, 3; `ordem` 3, 1, 2.
      m.mission.tarefas[0].ordem = 3;
      // With `ordem` 3, 1, 2 for tasks a, b, c, the panes must come out as b, c, a, which tells
      // `ordem` apart from plan order.
      m.mission.tarefas[1].ordem = 1;
      m.mission.tarefas[2].ordem = 2;
      // The state is assigned directly, so a case needs no chain of events to reach it.
      m.mission.estado = c.state;
      if (c.state == MissionState::conflito_final) m.mission.conflito = maestro::Conflito{};
      if (c.consolidation) m.mission.consolidacao = maestro::Consolidacao{};
      // The maestro and task panes are set in every case, so their absence from the conflict and
      // concluded lists shows that only a cancelled mission returns them.
      m.painel_maestro = with_id("maestro-<id>-m");
      m.tarefas_vivas[1].painel = "tarefa-a";
      m.tarefas_vivas[2].painel = "tarefa-b";
      m.tarefas_vivas[3].painel = "tarefa-c";
    });
    auto held = w.held(id);
    // The lock is a temporary that ends with this statement, so stored_row can take it again
    // below.
    const auto panes = close_mission(*w.st().store.lock(), held);
    ASSERT_TRUE(panes) << panes.error().texto;
    std::vector<std::string> expected;
    for (const auto& pane : c.panes) expected.push_back(with_id(pane));
    EXPECT_EQ(*panes, expected);
    EXPECT_FALSE(held.aba_aberta);
    EXPECT_EQ(stored_row(w, id), c.stored);
  }
}

TEST(CloseMission, AFailedSaveChangesNothing) {
  MissionWorld w;
  const auto id = w.add_mission();
  auto held = w.held(id);
  const auto before = held;
  {
    // One lock covers both the dropped table and the close; its scope ends before the comparison.
    auto store = w.st().store.lock();
    // Without the task table the save cannot succeed.
    ASSERT_EQ(sqlite3_exec(store->connection(), "DROP TABLE task", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(close_mission(*store, held));
  }
  // Compares the whole mission, so a cancelled state or a cleared tab flag that slipped through
  // would show.
  EXPECT_EQ(held, before);
}

}  // namespace
}  // namespace morvik::missoes
