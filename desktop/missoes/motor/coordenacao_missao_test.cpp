/*
 * Exercises the coordination refresh from three sides: a child process that takes a resource's
 * turn while a task line sits on disk, the pacing of reads and board rewrites, and the comparison
 * that decides whether a mission counts as changed. The tests share one kind of mission, brought
 * to execution by running the rules' own events. Both clocks are arguments, so the pacing test
 * moves time by hand and never sleeps.
 */
#include "desktop/missoes/motor/coordenacao_missao.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/coordenacao/linhas.hpp"
#include "core/coordenacao/quadro.hpp"
#include "core/maestro/mission_rules.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "tests/support/process.hpp"

namespace morvik::missoes {
namespace {

using namespace std::chrono_literals;
using test::MissionWorld;

// A mission executing two tasks that share the resource "db", without agents.
std::int64_t executing_mission(MissionWorld& w) {
  const auto id = w.add_mission();
  w.change(id, [](estado::OpenMission& m) {
    auto one = test::planned(1, "um");
    one.recursos = {"db"};
    // The second resource's name breaks the name rule, which gives the first test a view at index
    // 1 that must stay without a holder.
    maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{one, test::planned(2, "dois")},
                                                                  {{"db", "o banco", 1}, {"Inválido", "x", 1}}});
    maestro::run_mission_event(m.mission, maestro::ev::start_execution{});
  });
  return id;
}

// Answers -1 when no board can be read, a value that none of the expected times equals.
std::int64_t board_time(const std::filesystem::path& project, std::int64_t mission) {
  const auto read = coordenacao::ler_quadro(project, mission);
  const auto* board = std::get_if<coordenacao::Quadro>(&read);
  return board ? board->atualizado_em : -1;
}

TEST(RefreshCoordination, ShowsARealTurnHolderAndItsBoardLine) {
  MissionWorld w;
  const auto id = executing_mission(w);
  const auto project = w.repo.path();
  ASSERT_TRUE(coordenacao::gravar_linha_da_tarefa(project, id, 1, "migrando o banco"));
  morvik::test::RunOptions options;
  // The command line below names only the resource and the command to run; the task expected as
  // holder, 1, comes from these variables.
  options.env = std::map<std::string, std::string>{{"MORVIK_PROJETO", project.string()},
                                                   {"MORVIK_MISSAO", std::to_string(id)},
                                                   {"MORVIK_TAREFA", "1"},
                                                   {"PATH", "/usr/bin:/bin"}};
  // The turn lasts only as long as `sleep 5`, so the polling must see it within that time; a
  // thread of its own leaves the test free to poll meanwhile.
  std::thread holder([&] {
    morvik::test::run_process({morvik::test::morvik_exe(), "--zd-cli", "vez", "db", "--", "sleep", "5"}, options);
  });
  auto instant = std::chrono::steady_clock::now();
  const std::int64_t now = w.st().clock.unix_seconds();
  std::vector<std::int64_t> changed;
  const bool held = morvik::test::wait_until([&] {
    // Moves the steady time on by the smallest gap that makes the mission due, so each poll really
    // reads the files however quickly the polls follow one another.
    instant += 2s;
    refresh_coordination(w.st(), now, instant, changed);
    const auto view = mission_view_with_panes(w.st(), id);
    return view && view->recursos.front().usando.has_value();
  });
  // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the program.
  holder.join();
  ASSERT_TRUE(held);
  EXPECT_EQ(changed.front(), id);
  const auto open = w.held(id);
  const auto& db = open.leitura_coordenacao->recursos.front();
  EXPECT_EQ(db.usando->tarefa, 1u);
  EXPECT_NE(db.usando->comando.find("sleep"), std::string::npos);
  EXPECT_LE(db.usando->desde, now + 10);
  EXPECT_FALSE(open.leitura_coordenacao->recursos[1].usando) << "an invalid resource name is never read";
  ASSERT_EQ(open.leitura_coordenacao->notas.size(), 1u);
  EXPECT_EQ(open.leitura_coordenacao->notas.front().texto, "migrando o banco");
}

TEST(RefreshCoordination, ReadsEveryTwoSecondsAndRewritesTheBoardEveryMinute) {
  MissionWorld w;
  const auto id = executing_mission(w);
  const auto project = w.repo.path();
  const std::int64_t start = 1'000'000;
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  auto at = [&](std::chrono::steady_clock::duration after, std::int64_t now) {
    auto missions = w.st().open_missions.lock();
    return atualizar_quadro_se_preciso(missions->missions.at(id), t0 + after, now).has_value();
  };
  {
    auto missions = w.st().open_missions.lock();
    // Sets the last board write by hand, so the next one falls due at exactly start + 60.
    missions->missions.at(id).quadro_gravado_em = start;
  }
  EXPECT_TRUE(at(0s, start + 1)) << "never read before";
  EXPECT_FALSE(at(1999ms, start + 2)) << "under two whole seconds";
  // Counts from the read at 0 s: the refused call at 1999 ms did not move the mark, otherwise only
  // 1 ms would have passed here.
  EXPECT_TRUE(at(2s, start + 59));
  EXPECT_NE(board_time(project, id), start + 59) << "the board is not due yet";
  EXPECT_TRUE(at(4s, start + 60));
  EXPECT_EQ(board_time(project, id), start + 60) << "rewritten 60 s after the last write";

  w.change(id, [](estado::OpenMission& m) { maestro::run_mission_event(m.mission, maestro::ev::cancel{}); });
  // Both intervals have long passed by now, so only the mission's state can be what refuses the
  // read.
  EXPECT_FALSE(at(60s, start + 200)) << "a mission that no longer runs is not read";
}

TEST(AtualizarRecursosDaMissao, TellsWhetherWhatTheUserSeesChanged) {
  MissionWorld w;
  const auto id = executing_mission(w);
  auto missions = w.st().open_missions.lock();
  auto& open = missions->missions.at(id);
  const estado::ResourceView held{"db", "o banco", 1, estado::UsoRecurso{id, 1, 10, "make"}, {}};
  const estado::ResourceView free{"db", "o banco", 1, std::nullopt, {}};
  const estado::CoordinationSnapshot first{{held}, {{"linha", 1, 5}}};
  EXPECT_TRUE(atualizar_recursos_da_missao(open, first));
  EXPECT_FALSE(atualizar_recursos_da_missao(open, first)) << "the same reading twice";
  EXPECT_TRUE(atualizar_recursos_da_missao(open, {{held}, {{"linha", 1, 6}}})) << "only the line's time";
  EXPECT_TRUE(atualizar_recursos_da_missao(open, {{free}, {{"linha", 1, 6}}})) << "the holder left";
  EXPECT_FALSE(atualizar_recursos_da_missao(open, {{free}, {{"linha", 1, 6}, {"outra", 3, 6}}}))
      << "a line of no task of the mission is not shown";
}

}  // namespace
}  // namespace morvik::missoes
