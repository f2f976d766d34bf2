/*
 * Checks the steps of planning one at a time, with no maestro running: recording a request, moving
 * its attachments, judging the plan file, writing an editable plan and creating a mission. The
 * plan watch is driven by direct calls with an invented clock, so the number of reads decides a
 * result and not real time. Functions that work on a mission and the store get both under locks
 * taken by the test, open missions first and the store second. The locks are released before the
 * test reads the mission back through the helper. Results are compared in memory, in the store and
 * on disk.
 */
#include "desktop/missoes/plano/planejamento.hpp"

#include <gtest/gtest.h>

#include "core/maestro/mission_rules.hpp"
#include "desktop/missoes/test_planejamento.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes {
namespace {

namespace fs = std::filesystem;
using maestro::MissionState;
using std::chrono::milliseconds;
using test::PlanWorld;

// A plan that passes judgment, with one task and a final acceptance. Tests also cut it short to
// get a half-written file.
constexpr std::string_view kPlan =
    R"({"tarefas":[{"id":1,"titulo":"API","descricao":"faça a API","agente":"claude","aceite":"true"}],)"
    R"("aceite_final":"true"})";

// A mission in planning with a request, as create_mission_plan leaves it,
// and the plan watch's passes over it, each 250 ms after the one before.
struct PlanWatch {
  PlanWorld w;
  std::int64_t id = 0;
  std::filesystem::path file;
  // Only pass() moves this clock, so no test has to sleep.
  std::chrono::steady_clock::time_point t = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

  // "maestro-x" is just a name recorded on the mission; no terminal is opened for it. The check is
  // an EXPECT because GoogleTest's fatal assertions return from the function, which a constructor
  // does not allow.
  PlanWatch() {
    id = w.new_mission();
    file = w.plan_file(id);
    auto missions = w.st().open_missions.lock();
    auto store = w.st().store.lock();
    auto prompt = create_mission_plan(*store, missions->missions.at(id), "faça a API", std::nullopt, AgentKind::claude,
                                      "maestro-x");
    EXPECT_TRUE(prompt) << prompt.error().texto;
  }
  // Moves the clock before reading, so no two passes share a time. Both locks end with the call,
  // which lets held() be used between passes.
  PlanReload pass() {
    t += milliseconds(250);
    auto missions = w.st().open_missions.lock();
    auto store = w.st().store.lock();
    return reload_plan_file(*store, missions->missions.at(id), t);
  }
  // For content written just before, the first two reads only confirm that it is stable, so their
  // results are dropped and the third brings the judgment.
  PlanReload three_passes() {
    pass();
    pass();
    return pass();
  }
  estado::OpenMission held() { return w.held(id); }
};

bool unchanged(const PlanReload& r) { return std::holds_alternative<plan_reload::Unchanged>(r); }

TEST(ReloadPlanFile, AContentIsJudgedAtItsThirdReadInARowAndACutOneNever) {
  PlanWatch p;
  EXPECT_TRUE(unchanged(p.pass())) << "no file yet";
  // The first 40 bytes end inside the key "descricao", just after its "desc", so the text cannot
  // be complete JSON.
  morvik::test::write_file(p.file, std::string(kPlan.substr(0, 40)));
  for (int read = 0; read < 3; ++read) EXPECT_TRUE(unchanged(p.pass())) << "cut short, read " << read;
  // With the three reads above this makes fifteen passes over the same cut text, or 3.75 seconds
  // on the invented clock. Being stable is not enough to have it judged.
  for (int more = 0; more < 12; ++more) EXPECT_TRUE(unchanged(p.pass()));
  EXPECT_EQ(p.held().mission.estado, MissionState::planejando);
  EXPECT_EQ(p.held().erro, std::nullopt) << "a cut text is never judged";

  // The new bytes start the count again: the reads of the cut text do not help, and the change
  // comes at the third read of this content.
  morvik::test::write_file(p.file, std::string(kPlan));
  EXPECT_TRUE(unchanged(p.pass()));
  EXPECT_TRUE(unchanged(p.pass()));
  EXPECT_TRUE(std::holds_alternative<plan_reload::Changed>(p.pass()));
  const auto ready = p.held();
  EXPECT_EQ(ready.mission.estado, MissionState::plano_pronto);
  EXPECT_EQ(ready.mission.tarefas.size(), 1u);
  EXPECT_EQ(ready.aceite_final, "true");
  EXPECT_EQ(ready.aviso, std::nullopt);
  EXPECT_EQ(p.w.stored().front().mission.estado, "plano_pronto");
  EXPECT_TRUE(unchanged(p.pass())) << "a ready plan is no longer watched";
}

// The first invalid plan brings feedback, the same bytes bring nothing and different invalid bytes
// end the planning with an error.
TEST(ReloadPlanFile, TheSameInvalidBytesWrittenAgainGetNoSecondAnswer) {
  PlanWatch p;
  morvik::test::write_file(p.file, R"({"tarefas":[]})");
  const auto first = p.three_passes();
  ASSERT_TRUE(std::holds_alternative<plan_reload::Feedback>(first));
  EXPECT_TRUE(
      std::get<plan_reload::Feedback>(first).text.starts_with("O plano em " + p.file.string() + " não é válido: "));
  EXPECT_EQ(p.held().erro, std::nullopt);

  // One pass sees the file missing, so the bytes that follow come from a new file and not from an
  // untouched one.
  fs::remove(p.file);
  p.pass();
  morvik::test::write_file(p.file, R"({"tarefas":[]})");
  // Six reads are twice what a judgment needs, and the count of invalid plans still stays at one.
  for (int read = 0; read < 6; ++read) EXPECT_TRUE(unchanged(p.pass()));
  EXPECT_EQ(p.held().planos_invalidos, 1u);

  // One added space leaves the JSON value equal but changes the bytes, so this counts as the
  // second invalid plan. Repeats are therefore recognised by bytes and not by meaning.
  morvik::test::write_file(p.file, R"({"tarefas": []})");
  EXPECT_TRUE(std::holds_alternative<plan_reload::Changed>(p.three_passes()));
  EXPECT_TRUE(p.held().erro->starts_with("o plano do maestro não é válido: "));
  EXPECT_EQ(p.held().painel_maestro, std::nullopt);
}

TEST(CreateMissionPlan, RecordsTheRequestKeepsThePreviousPlanAndTheIgnoreLines) {
  PlanWorld w;
  // An untracked file, so that the status recorded at the start of planning has something of the
  // user's to show.
  w.repo.write("novo.txt", "x");
  const auto id = w.new_mission();
  const auto plan = w.plan_file(id);
  morvik::test::write_file(plan, "velho");
  {
    auto missions = w.st().open_missions.lock();
    auto store = w.st().store.lock();
    auto& m = missions->missions.at(id);
    // An error left from an earlier attempt, which the accepted request must clear.
    m.erro = "antes";
    // A request of nothing but white space is refused. The mission remains usable, as the next
    // call on it succeeds.
    auto blank = create_mission_plan(*store, m, " \n ", std::nullopt, AgentKind::codex, "maestro-y");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().texto, "escreva o pedido");
    auto prompt = create_mission_plan(*store, m, "  faça a API \n", std::nullopt, AgentKind::codex, "maestro-y");
    ASSERT_TRUE(prompt) << prompt.error().texto;
    EXPECT_NE(prompt->find("faça a API\n"), std::string::npos);
    EXPECT_NE(prompt->find(plan.string()), std::string::npos);
  }
  const auto m = w.held(id);
  EXPECT_EQ(m.pedido, "faça a API");
  EXPECT_EQ(m.agente_maestro, AgentKind::codex);
  EXPECT_EQ(m.painel_maestro, "maestro-y");
  EXPECT_EQ(m.erro, std::nullopt);
  // The new .gitignore is listed here, so the status is taken after the ignore lines are written.
  // That order also keeps the mission's own folders out of the list.
  EXPECT_EQ(m.status_inicial, "?? .gitignore\n?? novo.txt\n");
  EXPECT_FALSE(fs::exists(plan));
  EXPECT_EQ(morvik::test::read_file(plan.parent_path() / "plano.anterior.json"), "velho");
  EXPECT_EQ(morvik::test::read_file(w.repo.path() / ".gitignore"),
            ".morvik/worktrees/\n.morvik/missoes/\n.morvik/anexos/\n.morvik/browser/\n.morvik/recursos/\n");
  EXPECT_TRUE(fs::is_directory(w.repo.path() / ".morvik" / "anexos" / std::to_string(id) / "pedido"));
  EXPECT_EQ(w.stored().front().mission.pedido, "faça a API");

  auto missions = w.st().open_missions.lock();
  auto store = w.st().store.lock();
  auto& held = missions->missions.at(id);
  // The state is set by hand, since only the refusal matters here: a request is accepted just
  // while the mission is in planning.
  held.mission.estado = MissionState::plano_pronto;
  auto refused = create_mission_plan(*store, held, "outra", std::nullopt, AgentKind::claude, "maestro-z");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texto, "a missão não está em planejamento");
}

TEST(MoveMissionAttachments, MovesDraftsAllOrNoneAndKeepsWhatIsAlreadyInTheRequest) {
  PlanWorld w;
  const auto root = w.repo.path() / ".morvik" / "anexos";
  const auto draft = root / "rascunho";
  const auto request = root / "7" / "pedido";
  fs::create_directories(draft);
  fs::create_directories(request);
  morvik::test::write_file(draft / "a.png", "a");
  morvik::test::write_file(draft / "b.txt", "b");
  morvik::test::write_file(request / "c.txt", "c");
  // The same name exists in the draft and in the request with different content, so an overwrite
  // would show.
  morvik::test::write_file(draft / "c.txt", "outro c");
  morvik::test::write_file(w.repo.path() / "fora.txt", "f");
  morvik::test::TempDir other;
  morvik::test::write_file(other / "x.txt", "x");

  struct Case {
    const char* name;
    std::vector<std::string> given;
    std::string error;
  };
  // In the last case a.png could be moved and comes first in the list. Finding it still in the
  // draft afterwards proves that the names are checked before anything moves.
  const std::vector<Case> refused = {
      {"outside the attachments", {(w.repo.path() / "fora.txt").string()}, "anexo {} não está no rascunho da missão"},
      {"outside the project", {(other / "x.txt").string()}, "anexo {} não está no rascunho da missão"},
      {"missing", {(draft / "nada.png").string()}, "anexo {} não está no rascunho da missão"},
      {"name taken in the request",
       {(draft / "a.png").string(), (draft / "c.txt").string()},
       "anexo c.txt já existe no pedido"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto moved = move_mission_attachments(w.repo.path(), 7, c.given);
    ASSERT_FALSE(moved);
    std::string expected = c.error;
    // Errors about a path quote it whole, and in these cases the offending path is the last one
    // given. The text about the taken name has no placeholder and stays as it is.
    if (const auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, c.given.back());
    EXPECT_EQ(moved.error().texto, expected);
    EXPECT_TRUE(fs::exists(draft / "a.png")) << "nothing moved";
  }

  // Mixes a draft with a file that is already in the request. The first is moved, the second is
  // left alone, and the paths come back in the order given.
  auto moved = move_mission_attachments(w.repo.path(), 7, {(draft / "a.png").string(), (request / "c.txt").string()});
  ASSERT_TRUE(moved) << moved.error().texto;
  EXPECT_EQ(*moved, (std::vector<std::string>{(request / "a.png").string(), (request / "c.txt").string()}));
  EXPECT_FALSE(fs::exists(draft / "a.png"));
  EXPECT_EQ(morvik::test::read_file(request / "a.png"), "a");
  EXPECT_EQ(morvik::test::read_file(request / "c.txt"), "c");

  // An empty list is no error, and the request folder is created even so.
  auto none = move_mission_attachments(w.repo.path(), 8, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(fs::is_directory(root / "8" / "pedido"));
}

TEST(WritePlanFile, WritesTheEditablePlanSortedAndWhole) {
  PlanWorld w;
  const auto id = w.add_mission();
  w.change(id, [](estado::OpenMission& m) {
    auto api = test::planned(1, "API");
    api.aceite = "npm test";
    api.area = {"api/"};
    api.anexos = {"/p/.morvik/anexos/1/pedido/tela.png"};
    api.tipo = "backend";
    auto tela = test::planned(2, "Tela", {1});
    maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{api, tela}, {{"porta", "o servidor", 1}}});
    // Moves task 1 behind task 2, so the expected text lists id 2 first. This shows that the file
    // follows ordem and not the ids.
    maestro::mission_task(m.mission, 1)->ordem = 5;
    m.aceite_final = "npm run e2e";
  });
  const auto file = w.plan_file(id);
  ASSERT_TRUE(write_plan_file(file, w.held(id)));
  // Compared to the byte, so layout and key order count. A missing aceite is written as null,
  // while an empty anexos is left out, as is tipo. Attachments appear by file name alone: the path
  // ending in pedido/tela.png becomes "tela.png".
  EXPECT_EQ(morvik::test::read_file(file), R"({
  "aceite_final": "npm run e2e",
  "recursos": [
    {
      "descricao": "o servidor",
      "nome": "porta",
      "simultaneas": 1
    }
  ],
  "tarefas": [
    {
      "aceite": null,
      "agente": "claude",
      "area": [],
      "depende_de": [
        1
      ],
      "descricao": "faça",
      "id": 2,
      "recursos": [],
      "titulo": "Tela"
    },
    {
      "aceite": "npm test",
      "agente": "claude",
      "anexos": [
        "tela.png"
      ],
      "area": [
        "api/"
      ],
      "depende_de": [],
      "descricao": "faça",
      "id": 1,
      "recursos": [],
      "titulo": "API"
    }
  ]
})");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"plano.json"}) << "the temporary file is gone";
}

TEST(MissionNew, CreatesAPlanningMissionWithTheProjectsMaestro) {
  PlanWorld w;
  morvik::test::write_file(w.repo.path() / ".morvik" / "projeto.json", R"({"maestro":"codex"})");
  auto view = mission_new(w.st(), w.handle(), w.project_id);
  ASSERT_TRUE(view) << view.error().texto;
  EXPECT_EQ(view->estado, MissionState::planejando);
  EXPECT_EQ(view->pedido, "");
  EXPECT_EQ(view->agente_maestro, AgentKind::codex);
  EXPECT_EQ(view->painel_maestro, std::nullopt);
  EXPECT_EQ(w.held(view->id).aba_aberta, true);
  EXPECT_EQ(w.changes(view->id).size(), 1u);
  const auto views = missions(w.st());
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views.front().id, view->id);

  // An id one above the only project's belongs to no open project, so no mission is created for
  // it.
  auto closed = mission_new(w.st(), w.handle(), w.project_id + 1);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().texto, "projeto não está aberto");
}

// The refusal must leave no trace: nothing in the store, no open mission and no change announced
// to the interface.
TEST(MissionNew, ARepositoryWithoutCommitsGetsNoMission) {
  PlanWorld w(false);
  auto view = mission_new(w.st(), w.handle(), w.project_id);
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error().texto, "o repositório ainda não tem commits");
  EXPECT_TRUE(w.stored().empty());
  EXPECT_TRUE(w.st().open_missions.lock()->missions.empty());
  EXPECT_TRUE(w.ui().payloads("mission-changed").empty());
}

}  // namespace
}  // namespace morvik::missoes
