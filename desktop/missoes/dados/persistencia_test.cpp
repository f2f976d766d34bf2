/*
 * Exercises the path from stored rows to open missions and back: rows go in through the store,
 * come out as a registry or a single mission, are changed in memory, saved at a chosen time and
 * read again. MissionWorld supplies the store, the held missions and a repository, and LogCapture
 * the warnings. Where a test holds both locks, it takes the one on the open missions before the
 * one on the store. Failures are forced through SQLite itself or through a value that cannot be
 * written, and then both sides are compared: memory keeps the change, the store keeps its old
 * rows.
 */
#include "desktop/missoes/dados/persistencia.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>

#include "core/base/idioma.hpp"
#include "core/coordenacao/linhas.hpp"
#include "core/coordenacao/quadro.hpp"
#include "core/maestro/mission_rules.hpp"
#include "desktop/missoes/dados/registros.hpp"
#include "desktop/missoes/motor/supervisor.hpp"
#include "desktop/missoes/plano/planejamento.hpp"
#include "desktop/missoes/test_missoes.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;
using maestro::TaskState;
using test::LogCapture;
using test::MissionWorld;

// Gives ordem the same number as the id, so an id out of range comes with an ordem out of range
// too. Only the id makes the mission unreadable: an ordem beyond 32 bits is cut down on load, as
// the test on old state words shows.
store::TaskRow task_row(std::int64_t mission, std::int64_t id, std::string estado = "aguardando") {
  store::TaskRow row;
  row.mission_id = mission;
  row.id = id;
  row.ordem = id;
  row.titulo = "t" + std::to_string(id);
  row.agente = "claude";
  row.estado = std::move(estado);
  return row;
}

// Stores one mission per case, then loads them all at once, so a mission that cannot be built is
// also shown not to stop the others from opening.
TEST(LoadMissions, LeavesOutWhatCannotBeOpened) {
  MissionWorld w;
  LogCapture log;
  struct Case {
    const char* name;
    std::function<void(store::MissionRow&, std::vector<store::TaskRow>&)> shape;
    bool opens;
    const char* warning;  // "" for none
  };
  // There are two ways to stay closed: cancelled, concluded with the tab closed or without a
  // project is silent, while rows that cannot be read must leave a warning holding the given text.
  const Case cases[] = {
      {"a plain mission", [](auto&, auto&) {}, true, ""},
      {"cancelled", [](auto& m, auto&) { m.estado = "cancelada"; }, false, ""},
      {"concluded with its tab closed",
       [](auto& m, auto&) {
         m.estado = "concluida";
         m.aba_aberta = false;
       },
       false, ""},
      {"concluded with its tab open", [](auto& m, auto&) { m.estado = "concluida"; }, true, ""},
      {"its project is gone", [](auto& m, auto&) { m.project_id = 999; }, false, ""},
      {"a task id beyond 32 bits", [](auto& m, auto& t) { t.push_back(task_row(m.id, 4294967296)); }, false,
       "out of range integral type conversion attempted"},
      {"a negative task id", [](auto& m, auto& t) { t.push_back(task_row(m.id, -1)); }, false,
       "out of range integral type conversion attempted"},
      {"broken mission data", [](auto& m, auto&) { m.dados = "{"; }, false, "não reaberta: dados inválidos: "},
      {"broken usage pause",
       [](auto& m, auto& t) {
         // The pause is valid JSON of the wrong shape, and the expected warning complains of the
         // integer inside the array, not of the array.
         t.push_back(task_row(m.id, 1));
         t.back().pausa_uso = "[1]";
       },
       false, "não reaberta: invalid type: integer"},
      {"an unknown maestro", [](auto& m, auto&) { m.agente_maestro = "gemini"; }, false, "agente desconhecido: gemini"},
  };
  std::vector<std::pair<std::int64_t, const Case*>> made;
  for (const auto& c : cases) {
    // The lock lasts one turn of the loop, so it is free again when the load below asks for it.
    auto store = w.st().store.lock();
    const auto id = store->insert_mission(w.project_id, c.name, "claude").value();
    // Relies on the store listing the newest mission last; otherwise the case would reshape the
    // row of an earlier one.
    store::MissionRow row = store->load_open_missions().value().back().mission;
    std::vector<store::TaskRow> tasks;
    c.shape(row, tasks);
    ASSERT_TRUE(store->save_mission_with_tasks(row, tasks));
    made.emplace_back(id, &c);
  }
  const auto registry = load_missions(*w.st().store.lock());
  for (const auto& [id, c] : made) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(registry.missions.contains(id), c->opens);
    // The id sits between fixed words, so the prefix for mission 1 does not match a line about
    // mission 11.
    const std::string prefix = fmt::format("app_lib::missions: missão {} não reaberta: ", id);
    bool warned = false;
    for (const auto& line : log.lines()) {
      if (line.starts_with(prefix)) {
        warned = true;
        // An empty text would be found in every line, so only cases that name a warning look for
        // one.
        if (*c->warning) {
          EXPECT_NE(line.find(c->warning), std::string::npos) << line;
        }
      }
    }
    // Checks both directions: a case without a warning text fails if its mission is warned about.
    EXPECT_EQ(warned, *c->warning != '\0');
  }
}

// Rows holding earlier state words must open under the current ones, and the next save must
// replace the old word in the store.
TEST(LoadMissions, OldStateWordsAreSavedBackAsTheNewOnes) {
  MissionWorld w;
  const auto id = w.add_mission();
  {
    auto store = w.st().store.lock();
    store::MissionRow row = store->load_open_missions().value().front().mission;
    row.estado = "integrando";
    auto task = task_row(id, 1, "integrada");
    // Unlike the task id, these numbers wrap to 32 bits: 4294967297 is 2^32 + 1 and loads as 1,
    // and 4294967298 in depende_de loads as 2.
    task.ordem = 4294967297;
    task.depende_de = {4294967298};
    ASSERT_TRUE(store->save_mission_with_tasks(row, {task}));
  }
  auto registry = load_missions(*w.st().store.lock());
  auto& open = registry.missions.at(id);
  EXPECT_EQ(open.mission.estado, MissionState::consolidando);
  EXPECT_EQ(open.mission.tarefas.at(0).ordem, 1u);
  EXPECT_EQ(open.mission.tarefas.at(0).plano.depende_de, std::vector<std::uint32_t>{2});
  EXPECT_TRUE(open.tarefas_vivas.empty()) << "a task without runtime data has no entry";
  // The task has no runtime entry yet, so its state counts as changed: the save creates the entry
  // and stamps it with 1000.
  ASSERT_TRUE(save_mission_at(open, *w.st().store.lock(), 1000));
  const auto stored = w.stored().front();
  EXPECT_EQ(stored.mission.estado, "consolidando");
  EXPECT_EQ(stored.tasks.at(0).ordem, 1);
  EXPECT_EQ(open.tarefas_vivas.at(1).estado_desde, 1000u);
  // Empty values appear as null or [] only for the keys that are always written; the others, such
  // as anexos, are absent, and estado_desde shows because it is no longer zero.
  EXPECT_EQ(stored.tasks.at(0).dados,
            R"({"base_tarefa":null,"aceite_resultado":null,"aceite_codigo":null,"ajustes":[],"aviso":null,)"
            R"("estado_desde":1000})");
}

TEST(SaveMission, StoresTheEmptyDataAndStampsOnlyChangedStates) {
  MissionWorld w;
  const auto id = w.add_mission();
  EXPECT_EQ(w.stored().front().mission.dados, std::nullopt) << "a new row has no data yet";
  // A change that does nothing still saves, which turns the NULL column into a record with its
  // seven fixed keys.
  w.change(id, [](OpenMission&) {});
  EXPECT_EQ(w.stored().front().mission.dados,
            R"({"conflito":null,"erro":null,"anterior":null,"integracao":null,"merge_commit":null,)"
            R"("limpeza":null,"consolidacao":null})");

  auto missions = w.st().open_missions.lock();
  auto& open = missions->missions.at(id);
  auto store = w.st().store.lock();
  // Runs the rules directly, which leaves the save, and so the time, to the test.
  maestro::run_mission_event(open.mission, maestro::ev::plan_ready{{test::planned(1, "a"), test::planned(2, "b")}});
  ASSERT_TRUE(save_mission_at(open, *store, 100));
  // Index 1 is task 2. Task 1 keeps its state between the two saves, so it must keep the stamp 100
  // while task 2 moves to 200.
  open.mission.tarefas[1].estado = TaskState::na_fila;
  ASSERT_TRUE(save_mission_at(open, *store, 200));
  EXPECT_EQ(open.tarefas_vivas.at(1).estado_desde, 100u);
  EXPECT_EQ(open.tarefas_vivas.at(2).estado_desde, 200u);
  // Rebuilds the mission from the rows just written, to show that the recorded state and the whole
  // task list survive the round trip.
  const auto reopened =
      build_open_mission(store->load_open_missions().value().front(), store->get_project(w.project_id).value().value());
  ASSERT_TRUE(reopened) << reopened.error().texto;
  EXPECT_EQ(reopened->tarefas_vivas.at(2).estado_registrado, TaskState::na_fila);
  EXPECT_EQ(reopened->mission.tarefas, open.mission.tarefas);
}

TEST(MissionApply, SavesOnceAndKeepsAFailedSaveForTheNextPass) {
  MissionWorld w;
  LogCapture log;
  const auto id = w.add_mission();
  auto missions = w.st().open_missions.lock();
  auto& open = missions->missions.at(id);
  {
    auto store = w.st().store.lock();
    // SQLite counts the rows changed on this connection since it was opened, so only the
    // difference matters: one save gives 2, a second one would give 4.
    const auto before = sqlite3_total_changes(store->connection());
    const auto effects = mission_apply(open, *store, maestro::ev::plan_ready{{test::planned(1, "a")}});
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects.back().kind, maestro::EffectKind::save);
    // One mission row and one task row.
    EXPECT_EQ(sqlite3_total_changes(store->connection()) - before, 2);
    // Without its table the task row cannot be written, so the next save fails while the rules
    // themselves still run.
    ASSERT_EQ(sqlite3_exec(store->connection(), "DROP TABLE task", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto failed = mission_apply(open, *store, maestro::ev::start_execution{});
    EXPECT_FALSE(failed.empty()) << "a failed save still returns every effect";
  }
  // The state has moved on in memory although nothing was stored; the pending mark is what carries
  // it to a later pass.
  EXPECT_EQ(open.mission.estado, MissionState::executando);
  EXPECT_TRUE(open.gravacao_pendente);
  EXPECT_TRUE(log.has(fmt::format("app_lib::missions: missão {} não gravada: ", id)));
}

// A change a caller keeps in memory after its save failed, and only logs,
// still reaches the store at the next watcher pass.
TEST(SaveMission, LeavesAFailedSaveForTheNextPass) {
  MissionWorld w;
  const auto id = w.add_mission();
  // With query_only on, SQLite refuses writes but still answers reads. The lambda locks the store
  // itself, so it is called only where no store lock is held.
  const auto query_only = [&](bool on) {
    auto store = w.st().store.lock();
    const std::string pragma = on ? "PRAGMA query_only = ON" : "PRAGMA query_only = OFF";
    ASSERT_EQ(sqlite3_exec(store->connection(), pragma.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  };
  query_only(true);
  {
    auto missions = w.st().open_missions.lock();
    auto store = w.st().store.lock();
    auto& open = missions->missions.at(id);
    // The call reports the failed save, yet the error text stays in the open mission, where the
    // pass below finds it.
    EXPECT_FALSE(record_mission_error(*store, open, "o maestro não iniciou"));
    EXPECT_TRUE(open.gravacao_pendente);
  }
  query_only(false);
  watch_missions_tick(w.st(), mission_callbacks(w.handle()));
  EXPECT_FALSE(w.held(id).gravacao_pendente);
  ASSERT_EQ(w.stored().size(), 1u);
  EXPECT_EQ(w.stored().front().mission.erro, "o maestro não iniciou");
}

// A usage pause whose percentage is not finite would be written as null,
// which no load reads back: the save fails, stores nothing, is kept for the
// next pass, and the mission's stored rows still load as they were.
TEST(SaveMission, ANonFinitePausePercentageFailsTheSaveAndKeepsTheStoredRows) {
  const double values[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (const double pct : values) {
    SCOPED_TRACE(pct);
    // Each value gets a world of its own, so a mark or row left by one cannot hide a failure in
    // the next.
    MissionWorld w;
    const auto id = w.add_mission();
    auto missions = w.st().open_missions.lock();
    auto& open = missions->missions.at(id);
    auto store = w.st().store.lock();
    maestro::run_mission_event(open.mission, maestro::ev::plan_ready{{test::planned(1, "a")}});
    open.mission.tarefas[0].pausa_uso = maestro::PausaUso{"claude", "5h", 91.5, "oficial", 1800000000};
    // A finite pause is stored first, so there is a good row for the failed save to leave alone.
    ASSERT_TRUE(save_mission_at(open, *store, 100));
    const auto before = store->load_open_missions().value();

    // The state changes together with the bad percentage, so a save that wrote only part of the
    // task would show in the rows compared below.
    open.mission.tarefas[0].estado = TaskState::na_fila;
    open.mission.tarefas[0].pausa_uso->pct = pct;
    const auto saved = save_mission_at(open, *store, 200);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().texto, tr("pausa de uso da tarefa 1 não gravável: número não finito",
                                      "usage pause of task 1 cannot be saved: non-finite number"));
    EXPECT_TRUE(open.gravacao_pendente);
    const auto after = store->load_open_missions().value();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front().mission, before.front().mission);
    EXPECT_EQ(after.front().tasks, before.front().tasks);

    const auto registry = load_missions(*store);
    ASSERT_EQ(registry.missions.count(id), 1u) << "the mission still loads";
    const auto& task = registry.missions.at(id).mission.tarefas.at(0);
    EXPECT_EQ(task.pausa_uso, (maestro::PausaUso{"claude", "5h", 91.5, "oficial", 1800000000}));
    EXPECT_NE(task.estado, TaskState::na_fila);
  }
}

TEST(WriteMissionBoard, WritesOnlyWhileTheMissionRuns) {
  MissionWorld w;
  const auto id = w.add_mission();
  const auto board = coordenacao::pasta_da_missao(w.repo.path(), id) / "quadro.json";
  w.change(id, [](OpenMission& m) {
    maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{test::planned(1, "a"), test::planned(2, "b")}});
  });
  EXPECT_FALSE(std::filesystem::exists(board)) << "never while planning";

  // Leaves an old line for task 2, which stays idle, so the first board written has something to
  // remove.
  ASSERT_TRUE(coordenacao::gravar_linha_da_tarefa(w.repo.path(), id, 2, "linha velha"));
  w.change(id, [](OpenMission& m) {
    // States are set by hand rather than through events, so exactly one of the two tasks is
    // working when the board is written.
    m.mission.estado = MissionState::executando;
    m.mission.tarefas[0].estado = TaskState::trabalhando;
  });
  ASSERT_TRUE(std::filesystem::exists(board)) << "written without a mission folder beforehand";
  const auto read = coordenacao::ler_quadro(w.repo.path(), id);
  ASSERT_TRUE(std::holds_alternative<coordenacao::Quadro>(read));
  const auto& quadro = std::get<coordenacao::Quadro>(read);
  // Two tasks are planned but only the working one gets an entry.
  ASSERT_EQ(quadro.tarefas.size(), 1u);
  EXPECT_EQ(quadro.tarefas[0].estado, "trabalhando");
  EXPECT_EQ(coordenacao::ler_linha_da_tarefa(w.repo.path(), id, 2), std::nullopt) << "an idle task loses its line";
  EXPECT_NE(w.held(id).quadro_gravado_em, 0);
}

// Names match by exact case, so "Claude" is refused, and the error repeats the text as it was
// given.
TEST(ParseAgentKind, KnowsTheFourNames) {
  EXPECT_EQ(parse_agent_kind("antigravity"), AgentKind::antigravity);
  ASSERT_FALSE(parse_agent_kind("Claude"));
  EXPECT_EQ(parse_agent_kind("Claude").error().texto, "agente desconhecido: Claude");
}

// Backslashes separate components just as slashes do, case counts, and a leading separator is part
// of the path, so "a/b" differs from "/a/b".
TEST(SamePath, ComparesComponents) {
  EXPECT_TRUE(same_path("/a//b/", "/a/b"));
  EXPECT_TRUE(same_path("/a\\b", "/a/b"));
  EXPECT_FALSE(same_path("/a/B", "/a/b"));
  EXPECT_FALSE(same_path("a/b", "/a/b"));
}

}  // namespace
}  // namespace morvik::missoes
