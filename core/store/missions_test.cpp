/*
 * Exercises the mission and task methods against a store, checking what they return and, through
 * raw SQL, what the tables hold. The fixture's builders give rows that load by default, and the
 * tests change only the fields they are about. Raw updates plant texts that the store's own
 * writers would not produce, to show where reading is lenient and where it fails. A trigger that
 * refuses one title makes a write fail halfway, which shows that the transactions undo the earlier
 * steps.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/store/store_fixture.hpp"

namespace morvik::store {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

class MissionsTest : public test::StoreFileTest {
 protected:
  // The defaults pass the filter of load_open_missions, so a test sees the mission unless it asks
  // for another state. The optional fields stay empty and the attachments become an empty list.
  static MissionRow mission(std::int64_t id, std::string estado = "executando", bool aba = true) {
    MissionRow m;
    m.id = id;
    m.project_id = 1;
    m.pedido = "faça a loja";
    m.estado = std::move(estado);
    m.agente_maestro = "claude";
    m.criada_em = 1700000000;
    m.aba_aberta = aba;
    return m;
  }
  // The title is derived from the id, and the worktree test relies on that in its expected rows.
  // The ordem defaults to 0, so a test that compares task order has to set it.
  static TaskRow task(std::int64_t mission_id, std::int64_t id, std::int64_t ordem = 0) {
    TaskRow t;
    t.mission_id = mission_id;
    t.id = id;
    t.ordem = ordem;
    t.titulo = "tarefa " + std::to_string(id);
    t.descricao = "descrição";
    t.agente = "codex";
    t.estado = "aguardando";
    return t;
  }
  // A failed load is recorded as a test failure and gives an empty list, so the caller's
  // comparison still runs. The error is read only when the expectation fails, because the streamed
  // message is evaluated only then.
  std::vector<std::int64_t> loaded_ids() {
    std::vector<std::int64_t> ids;
    auto loaded = store().load_open_missions();
    EXPECT_TRUE(loaded) << loaded.error().texto;
    if (loaded) {
      for (const auto& m : *loaded) ids.push_back(m.mission.id);
    }
    return ids;
  }
};

TEST_F(MissionsTest, NewMissionsStartPlanningWithTheirTabOpen) {
  EXPECT_TRUE(store().load_open_missions()->empty());
  // Taken before the inserts so the stored time can be compared with it; the check below allows
  // one second for the clock ticking over in between.
  const auto before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto first = store().insert_mission(7, "pedido um", "codex");
  auto second = store().insert_mission(7, "pedido dois", "claude");
  ASSERT_TRUE(first && second);
  EXPECT_GT(*second, *first);
  auto loaded = *store().load_open_missions();
  ASSERT_EQ(loaded.size(), 2u);
  const MissionRow& m = loaded[0].mission;
  EXPECT_EQ(m.id, *first);
  EXPECT_EQ(m.project_id, 7);
  EXPECT_EQ(m.pedido, "pedido um");
  EXPECT_EQ(m.estado, "planejando");
  EXPECT_EQ(m.agente_maestro, "codex");
  EXPECT_TRUE(m.aba_aberta);
  EXPECT_LE(std::abs(m.criada_em - before), 1);
  EXPECT_TRUE(m.anexos.empty());
  // These columns are either written as NULL or left out of the INSERT, so this also checks the
  // table's defaults.
  EXPECT_FALSE(m.painel_maestro || m.base_commit || m.base_branch || m.erro || m.aviso || m.dados || m.aceite_final);
  EXPECT_TRUE(loaded[0].tasks.empty());
  // Ids are never given again, even after the highest was deleted.
  sql("DELETE FROM mission WHERE id = " + std::to_string(*second));
  EXPECT_GT(*store().insert_mission(7, "três", "claude"), *second);
}

// The cases get ids 1 to 7 in turn, and 3, 5, 6 and 7 are expected back. The list is built in
// rising id order, so the comparison also checks the ORDER BY.
TEST_F(MissionsTest, LoadingLeavesOutCancelledAndClosedConcludedMissions) {
  const struct {
    const char* estado;
    bool aba;
    bool loaded;
  } cases[] = {
      {"cancelada", true, false},  {"cancelada", false, false}, {"concluida", true, true},
      {"concluida", false, false}, {"executando", false, true}, {"consolidada", true, true},
      {"planejando", false, true},
  };
  std::vector<std::int64_t> expected;
  std::int64_t id = 1;
  for (const auto& c : cases) {
    ASSERT_TRUE(store().upsert_mission(mission(id, c.estado, c.aba)));
    if (c.loaded) expected.push_back(id);
    ++id;
  }
  EXPECT_EQ(loaded_ids(), expected);
  // Every mission is listed for the usage report, whatever its state.
  EXPECT_EQ(store().list_mission_pedidos()->size(), std::size(cases));
}

// The stored values are SQL literals with their own quotes, which lets NULL stand beside the
// texts. In the case with \"a\" and 1, the good element is lost along with the bad one.
TEST_F(MissionsTest, AttachmentsAreReadLeniently) {
  const struct {
    const char* stored;
    std::vector<std::string> anexos;
  } cases[] = {
      {"NULL", {}},        {"''", {}},   {"'[]'", {}},        {"' [ \"a.png\" , \"b c.txt\" ] '", {"a.png", "b c.txt"}},
      {"'[\"a\",1]'", {}}, {"'{}'", {}}, {"'[\"a\"] x'", {}}, {"'\"a\"'", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The upsert rewrites the same mission in each round, so the table keeps one row and the
    // UPDATE below needs no WHERE.
    ASSERT_TRUE(store().upsert_mission(mission(1)));
    sql(std::string("UPDATE mission SET anexos = ") + c.stored);
    auto loaded = store().load_open_missions();
    ASSERT_TRUE(loaded) << loaded.error().texto;
    EXPECT_EQ(loaded->front().mission.anexos, c.anexos);
  }
}

// Whitespace around and inside the array is accepted, and so is the largest 64-bit value. Other
// shapes must fail the load with an error that names the column's position in the SELECT.
TEST_F(MissionsTest, TaskListColumnsAreStrict) {
  ASSERT_TRUE(store().upsert_mission(mission(1)));
  const struct {
    const char* depende_de;
    std::vector<std::int64_t> ids;
  } good[] = {
      {" [ 3 , -2 ,9223372036854775807] ", {3, -2, 9223372036854775807}},
      {"[ ]", {}},
      {"\t[\n1\r\n]", {1}},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.depende_de);
    ASSERT_TRUE(store().replace_mission_tasks(1, {task(1, 1)}));
    sql(std::string("UPDATE task SET depende_de = '") + c.depende_de + "'");
    auto loaded = store().load_open_missions();
    ASSERT_TRUE(loaded) << loaded.error().texto;
    EXPECT_EQ(loaded->front().tasks.front().depende_de, c.ids);
  }
  // Among the refused numbers, 1.5 and 1e2 are not written as integers, and 9223372036854775808 is
  // one more than a signed 64-bit integer can hold.
  const struct {
    const char* column;
    const char* stored;
    const char* names;
  } bad[] = {
      {"depende_de", "1, 2", "index: 6, name: depende_de"},
      {"depende_de", "[1] x", "index: 6, name: depende_de"},
      {"depende_de", "[1.5]", "index: 6, name: depende_de"},
      {"depende_de", "[1e2]", "index: 6, name: depende_de"},
      {"depende_de", "[\"1\"]", "index: 6, name: depende_de"},
      {"depende_de", "[null]", "index: 6, name: depende_de"},
      {"depende_de", "null", "index: 6, name: depende_de"},
      {"depende_de", "", "index: 6, name: depende_de"},
      {"depende_de", "[9223372036854775808]", "index: 6, name: depende_de"},
      {"area", "[1]", "index: 7, name: area"},
      {"area", "{}", "index: 7, name: area"},
      {"commits", "[\"abc\",[]]", "index: 15, name: commits"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.stored);
    // Writing the task afresh clears the text planted in the round before, so each failure comes
    // from the column under test.
    ASSERT_TRUE(store().replace_mission_tasks(1, {task(1, 1)}));
    sql(std::string("UPDATE task SET ") + c.column + " = '" + c.stored + "'");
    auto loaded = store().load_open_missions();
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.error().texto, HasSubstr(std::string("conversion error from type Text at ") + c.names + ": "));
  }
  // The last round left commits unreadable, so it is mended here and only depende_de is at fault.
  sql("UPDATE task SET commits = '[]', depende_de = '[9223372036854775808]'");
  // The whole message is compared this time. Column 20 is the last digit: the bracket is column 1
  // and the 19 digits fill columns 2 to 20.
  EXPECT_EQ(store().load_open_missions().error().texto,
            "conversion error from type Text at index: 6, name: depende_de: invalid value: integer "
            "`9223372036854775808`, expected i64 at line 1 column 20");
  // The same column as a blob literal: the type is refused before the content is parsed, so the
  // message has no parse reason.
  sql("UPDATE task SET depende_de = x'5b5d'");
  EXPECT_EQ(store().load_open_missions().error().texto, "invalid column type Blob at index: 6, name: depende_de");
}

// The second upsert changes each field but the id, and the whole-row comparison would reveal a
// column missing from the update list or mapped to the wrong field. The closed tab does not hide
// the mission, since its state is not concluida.
TEST_F(MissionsTest, UpsertWritesEveryColumnAndKeepsTheId) {
  MissionRow m = mission(42);
  m.anexos = {};
  ASSERT_TRUE(store().upsert_mission(m));
  EXPECT_THAT(rows("SELECT id, anexos FROM mission"), ElementsAre("42|[]"));
  m.project_id = 9;
  m.pedido = "outro";
  m.estado = "consolidando";
  m.agente_maestro = "opencode";
  m.painel_maestro = "painel";
  m.base_commit = "abc123";
  m.base_branch = "main";
  m.criada_em = 5;
  m.aba_aberta = false;
  m.erro = "falhou";
  m.aviso = "atenção";
  m.dados = R"({"conflito":null})";
  m.anexos = {"a.png", "nota \"x\".md"};
  m.aceite_final = "npm test";
  ASSERT_TRUE(store().upsert_mission(m));
  auto loaded = *store().load_open_missions();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].mission, m);
  EXPECT_THAT(rows("SELECT anexos FROM mission"), ElementsAre(R"(["a.png","nota \"x\".md"])"));
}

TEST_F(MissionsTest, TasksAreReplacedAsAWholeSet) {
  ASSERT_TRUE(store().upsert_mission(mission(1)));
  TaskRow full = task(1, 2, 0);
  full.depende_de = {1, -3};
  full.area = {"web/", "núcleo"};
  full.aceite = "make test";
  full.branch = "morvik/t2";
  full.worktree = "/srv/app/.morvik/worktrees/t2";
  full.painel = "p";
  full.resumo = "feito";
  full.motivo = "porque";
  full.commits = {"abc", "def"};
  full.dados = "{}";
  full.pausa_uso = R"({"provedor":"claude"})";
  full.uso_liberado = true;
  ASSERT_TRUE(store().replace_mission_tasks(1, {task(1, 1, 5), task(1, 9, 1)}));
  TaskRow later = task(1, 1, 3);
  later.titulo = "depois";
  // Task 9 is absent from the new set and must vanish. Id 1 appears twice, with ordem 9 and then
  // 3, and the later entry wins, so the load gives `full` at 0 followed by `later` at 3.
  ASSERT_TRUE(store().replace_mission_tasks(1, {full, task(1, 1, 9), later}));
  auto loaded = *store().load_open_missions();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_THAT(loaded[0].tasks, ElementsAre(full, later));
  EXPECT_THAT(rows("SELECT depende_de, area, commits FROM task WHERE id = 2"),
              ElementsAre(R"([1,-3]|["web/","núcleo"]|["abc","def"])"));
  ASSERT_TRUE(store().replace_mission_tasks(1, {}));
  EXPECT_TRUE(store().load_open_missions()->front().tasks.empty());
}

// Both saving methods are made to fail on their second task, after the delete and one insert have
// already succeeded.
TEST_F(MissionsTest, AFailedSaveChangesNoRowOfTheMission) {
  MissionRow m = mission(1);
  ASSERT_TRUE(store().save_mission_with_tasks(m, {task(1, 1), task(1, 2)}));
  // RAISE(ABORT) undoes only the statement that fired the trigger, so the return of the earlier
  // rows has to come from the store's rollback.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON task WHEN NEW.titulo = 'ruim' "
      "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  TaskRow bad = task(1, 3);
  bad.titulo = "ruim";

  auto replaced = store().replace_mission_tasks(1, {task(1, 4), bad});
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().texto, "refused by test");

  // The mission row is written before the tasks, so finding executando afterwards proves that its
  // update was rolled back too. With the tab open, a wrongly saved concluida would still load and
  // be noticed.
  m.estado = "concluida";
  auto saved = store().save_mission_with_tasks(m, {task(1, 4), bad});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().texto, "refused by test");

  auto loaded = *store().load_open_missions();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].mission.estado, "executando");
  ASSERT_EQ(loaded[0].tasks.size(), 2u);
  EXPECT_EQ(loaded[0].tasks[1].id, 2);
}

// Only two of the four tasks qualify: one has no worktree, and the orphan belongs to mission 2,
// which has no row. The wide id, 2^32 + 5, is reported as 5 while its title keeps the full number.
TEST_F(MissionsTest, WorktreesOfTasksWhoseMissionExists) {
  ASSERT_TRUE(store().upsert_mission(mission(1)));
  TaskRow with = task(1, 1);
  with.worktree = "/w/1";
  TaskRow wide = task(1, (std::int64_t{1} << 32) + 5);
  wide.worktree = "/w/wide";
  TaskRow orphan = task(2, 1);
  orphan.worktree = "/w/orphan";
  ASSERT_TRUE(store().replace_mission_tasks(1, {with, wide, task(1, 2)}));
  ASSERT_TRUE(store().replace_mission_tasks(2, {orphan}));
  // Compared without regard to order, because the query has no ORDER BY.
  EXPECT_THAT(*store().list_task_worktrees(),
              UnorderedElementsAre(TaskWorktreeRow{1, 1, 1, "tarefa 1", "/w/1"},
                                   TaskWorktreeRow{1, 1, 5, "tarefa 4294967301", "/w/wide"}));
  EXPECT_THAT(*store().list_mission_pedidos(), ElementsAre(MissionPedido{1, "faça a loja"}));
}

}  // namespace
}  // namespace morvik::store
