// The planning road end to end inside the application: a real repository,
// the fake maestro in a real terminal, the agent watch running the planning
// watch, and maestro pane ends handled as the application handles them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/missoes/test_planejamento.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;
using test::PlanWorld;

// Returns the matching lines in the order the fake recorded them, repeats included, so a test can
// count how often a text reached the maestro and not only whether it did.
std::vector<std::string> typed_lines_with(const PlanWorld& w, const std::string& pane, std::string_view part) {
  std::vector<std::string> out;
  for (const auto& line : w.fakes.typed(pane)) {
    if (line.find(part) != std::string::npos) out.push_back(line);
  }
  return out;
}

// The two plans differ in size, three tasks and then two, so a check on the task count tells which
// of them the mission holds. The second one waits for the replan comment, "mais testes", which
// ties it to that comment and not to the first request.
TEST(MaestroPlanning, APlanWrittenInThreeChunksIsJudgedOnceAndAReplanAsksTheSamePane) {
  PlanWorld w;
  const auto id = w.new_mission();
  w.start_watch();
  auto planned = w.plan(id, {"raw", "print maestro (fake) pronto", "plan-wait", "plan-tasks chunks:3:100 3 claude true",
                             "plan-wait mais testes", "plan-tasks whole 2 claude true", "idle"});
  ASSERT_TRUE(planned) << planned.error().texto;
  const std::string pane = planned->painel_maestro.value();
  EXPECT_TRUE(pane.starts_with("maestro-" + std::to_string(id) + "-")) << pane;
  EXPECT_EQ(planned->pedido, "faça a loja");

  // The plan is judged by the running watch and not by a call made here, so the test polls the
  // held mission and gives up after thirty seconds.
  ASSERT_TRUE(morvik::test::wait_until([&] { return w.held(id).mission.estado == MissionState::plano_pronto; },
                                       std::chrono::seconds(30)));
  const auto ready = w.held(id);
  EXPECT_EQ(ready.mission.tarefas.size(), 3u);
  EXPECT_EQ(ready.aceite_final, "true");
  EXPECT_EQ(ready.painel_maestro, pane) << "the maestro stays after a valid plan";
  EXPECT_TRUE(typed_lines_with(w, pane, "não é válido").empty()) << "no partial content was judged";
  // The judgment is announced once the watch has let the mission go.
  EXPECT_TRUE(morvik::test::wait_until([&] { return w.changes(id).back()["estado"] == "plano_pronto"; }));
  const auto changes = w.changes(id);
  ASSERT_EQ(changes.size(), 3u) << "mission_new, mission_plan and the one judgment";
  EXPECT_EQ(changes.back()["estado"], "plano_pronto");
  EXPECT_EQ(w.stored().front().tasks.size(), 3u);
  // Feedback about an invalid plan names this path too, so a count of one means that the request
  // was typed once and that no feedback followed it.
  EXPECT_EQ(typed_lines_with(w, pane, w.plan_file(id).string()).size(), 1u) << "the planner prompt names the file";

  auto replanned = mission_replan(w.st(), w.handle(), id, "mais testes");
  ASSERT_TRUE(replanned) << replanned.error().texto;
  EXPECT_EQ(replanned->estado, MissionState::planejando);
  EXPECT_TRUE(std::filesystem::exists(w.plan_file(id).parent_path() / "plano.anterior.json"));
  // Both conditions are read from one copy of the mission. The count of two matters as much as the
  // state: the first plan had three tasks, so it cannot satisfy this wait.
  ASSERT_TRUE(morvik::test::wait_until(
      [&] {
        const auto m = w.held(id);
        return m.mission.estado == MissionState::plano_pronto && m.mission.tarefas.size() == 2;
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(w.held(id).painel_maestro, pane);
  // The fake's count of starts for this pane. It would read 2 had the replan launched the maestro
  // again.
  EXPECT_EQ(morvik::test::read_file(w.fakes.dir() / (pane + ".starts")), "1\n")
      << "the running maestro got the comment; nothing started again";
}

// A model or effort the file sets goes to the user's own maestro when it
// names none: that waits too.
TEST(MaestroPlanning, AMaestroTheRepositoryChoseWaitsForTheUsersWord) {
  const std::string settings =
      "O projeto.json deste repositório escolhe o modelo ou o esforço do maestro; ele só começa depois que você "
      "permitir os comandos do projeto.";
  // Naming the maestro has a refusal of its own, which tells the user which agent would run and
  // that it asks for no approval. Model and effort share the other text.
  const struct {
    const char* file;
    std::string refused;
  } cases[] = {
      {R"({"maestro": "claude"})",
       "O projeto.json deste repositório escolhe Claude Code como maestro, que roda sem pedir aprovação; ele só "
       "começa depois que você permitir os comandos do projeto."},
      {R"({"maestroModelo": "opus"})", settings},
      {R"({"maestroEsforco": "low"})", settings},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case gets its own repository and store, so the permission granted at the end of one
    // case cannot let the next one through.
    PlanWorld w;
    morvik::test::write_file(w.repo / ".morvik" / "projeto.json", c.file);
    const auto id = w.new_mission();
    const auto planned = w.plan(id, {"raw", "print maestro (fake) pronto", "idle"});
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error().texto, c.refused);
    // The caller and the mission get the same text, and no pane is recorded, since the refusal
    // comes before a maestro exists.
    EXPECT_EQ(w.held(id).erro, c.refused);
    EXPECT_FALSE(w.held(id).painel_maestro);
    // Unlike a failure that no answer can lift, this refusal leaves exactly one question for the
    // user to answer.
    ASSERT_EQ(paineis::project_commands_questions(w.st()).size(), 1u);

    const auto config = workspace::load_project_json(w.repo.path());
    ASSERT_TRUE(config);
    // Stands in for the user's yes. What is confirmed are the digests of the commands in the
    // configuration just loaded, for this repository path. The store is locked for this statement
    // alone, so the lock is gone before planning starts again.
    ASSERT_TRUE(
        workspace::confirmar_comandos(*w.st().store.lock(), w.repo.path(),
                                      workspace::digestos_dos_comandos(workspace::comandos_do_projeto(*config))));
    // The same mission is planned again with the same steps. Only the confirmation has changed, so
    // it alone accounts for the different result.
    const auto allowed = w.plan(id, {"raw", "print maestro (fake) pronto", "idle"});
    ASSERT_TRUE(allowed) << allowed.error().texto;
    EXPECT_TRUE(allowed->painel_maestro);
  }
}

// A plan that fails before its maestro starts says so on the mission, with
// the error whole, and leaves it ready to plan again; a refusal no answer
// lifts (a link in the git folder leading out of it) offers no question.
TEST(MaestroPlanning, APlanThatFailsSaysSoOnTheMission) {
  PlanWorld w;
  const auto id = w.new_mission();
  // The suffix is added to the repository's own path, which makes the target a sibling of the
  // repository and so a place outside the git folder. It is not part of the repository's tree,
  // hence the separate removal at the end.
  const std::filesystem::path outside = w.repo.path().native() + "-fora";
  std::ofstream(outside) << "fora\n";
  const auto reflog = w.repo.path() / ".git" / "logs" / "HEAD";
  // The real file has to go first, because create_symlink fails when something already exists at
  // the link's path.
  std::filesystem::remove(reflog);
  std::filesystem::create_symlink(outside, reflog);
  const auto planned = w.plan(id, {"raw", "print maestro (fake) pronto", "idle"});
  ASSERT_FALSE(planned);
  EXPECT_NE(planned.error().texto.find("logs/HEAD"), std::string::npos) << planned.error().texto;
  const auto failed = w.held(id);
  EXPECT_EQ(failed.erro, planned.error().texto);
  EXPECT_EQ(failed.painel_maestro, std::nullopt);
  EXPECT_EQ(failed.mission.estado, MissionState::planejando);
  // Calling back() on an empty list is undefined, so the test stops here if nothing was announced.
  ASSERT_FALSE(w.changes(id).empty());
  EXPECT_EQ(w.changes(id).back()["erro"], planned.error().texto);
  // The error is in the store as well as in memory, so it does not depend on the open mission.
  EXPECT_EQ(w.stored().front().mission.erro, failed.erro);
  EXPECT_TRUE(paineis::project_commands_questions(w.st()).empty());
  std::filesystem::remove(outside);
}

// Two rounds take place in one pane. The first plan is answered with feedback, which the fake
// waits for before it writes the second. The second adds an empty aceite_final, so its bytes
// differ from the first; identical bytes would get no second judgment and the mission would never
// receive its error.
TEST(MaestroPlanning, TheSecondInvalidPlanBecomesTheMissionsErrorAndClosesThePane) {
  PlanWorld w;
  const auto id = w.new_mission();
  w.start_watch();
  auto planned = w.plan(id, {"raw", "print maestro (fake) pronto", "plan-wait", R"(plan whole {"tarefas":[]})",
                             "plan-wait não é válido", R"(plan whole {"tarefas":[], "aceite_final":""})", "idle"});
  ASSERT_TRUE(planned) << planned.error().texto;
  const std::string pane = planned->painel_maestro.value();

  // The first invalid plan leaves the mission's error empty, so an error appearing here means that
  // both rounds are over.
  ASSERT_TRUE(morvik::test::wait_until([&] { return w.held(id).erro.has_value(); }, std::chrono::seconds(30)));
  const auto failed = w.held(id);
  EXPECT_TRUE(failed.erro->starts_with("o plano do maestro não é válido: ")) << *failed.erro;
  EXPECT_EQ(failed.painel_maestro, std::nullopt);
  EXPECT_EQ(failed.mission.estado, MissionState::planejando);
  const auto feedback = typed_lines_with(w, pane, "não é válido");
  ASSERT_EQ(feedback.size(), 1u) << "only the first invalid plan goes back to the maestro";
  EXPECT_TRUE(feedback.front().starts_with("O plano em " + w.plan_file(id).string() + " não é válido: "));
  // The held mission changes before the announcement goes out, so the announcement needs a wait of
  // its own.
  EXPECT_TRUE(morvik::test::wait_until([&] { return !w.changes(id).back()["erro"].is_null(); }));
  EXPECT_EQ(w.changes(id).back()["erro"], *failed.erro);
  // Checked once, with no wait, right after the announcement was seen: a pane closed only later
  // would fail here.
  EXPECT_FALSE(w.st().pty.terminal_exists(pane)) << "closed before the mission was announced";
  EXPECT_FALSE(w.st().pane_roles.lock()->contains(pane));
  EXPECT_EQ(w.stored().front().mission.erro, failed.erro);

  // A replan is a comment typed to a running maestro. The pane was closed and cleared from the
  // mission, so there is nobody to receive it and the call is refused.
  auto replan = mission_replan(w.st(), w.handle(), id, "de novo");
  ASSERT_FALSE(replan);
  EXPECT_EQ(replan.error().texto, "a missão não tem maestro");
}

// The fake leaves with code 0 once it has its request. Even a clean exit counts as a failure while
// no plan has been delivered.
TEST(MaestroPlanning, AMaestroThatLeavesBeforeThePlanSendsTheMissionBackToPlanning) {
  PlanWorld w;
  const auto id = w.new_mission();
  w.start_watch();
  auto planned = w.plan(id, {"raw", "print maestro (fake) pronto", "plan-wait", "exit 0"});
  ASSERT_TRUE(planned) << planned.error().texto;
  const std::string pane = planned->painel_maestro.value();

  ASSERT_TRUE(morvik::test::wait_until([&] { return w.held(id).erro.has_value(); }, std::chrono::seconds(30)));
  const auto left = w.held(id);
  EXPECT_EQ(left.erro, "o maestro saiu antes de entregar o plano; planeje de novo");
  EXPECT_EQ(left.painel_maestro, std::nullopt);
  // Waits for the announcement that carries this very error, since mission_new and mission_plan
  // announced changes of their own earlier.
  EXPECT_TRUE(morvik::test::wait_until([&] { return w.changes(id).back()["erro"] == *left.erro; }));
  EXPECT_EQ(w.changes(id).back()["painel_maestro"], nullptr);
  EXPECT_FALSE(w.st().pane_roles.lock()->contains(pane));

  // A new planning starts clean, in a new pane.
  auto again = w.plan(id, {"raw", "print maestro (fake) pronto", "idle"});
  // Planning again needs no repair in between: it succeeds on the same mission, clears the old
  // error and gives the maestro another pane name.
  ASSERT_TRUE(again) << again.error().texto;
  EXPECT_NE(again->painel_maestro, pane);
  EXPECT_EQ(again->erro, std::nullopt);
}

TEST(MaestroPlanning, PlanningAgainClosesTheEarlierMaestroAndKeepsTheAttachments) {
  PlanWorld w;
  const auto id = w.new_mission();
  const auto draft = w.repo.path() / ".morvik" / "anexos" / "rascunho";
  std::filesystem::create_directories(draft);
  morvik::test::write_file(draft / "tela.png", "png");
  // The steps are registered under the plain "maestro" name because the pane's full name is not
  // known until mission_plan returns it.
  w.fakes.scenario("maestro", {"raw", "print maestro (fake) pronto", "idle"});
  auto first = mission_plan(w.st(), w.handle(), id, "faça a loja", AgentKind::claude,
                            std::vector<std::string>{(draft / "tela.png").string()});
  ASSERT_TRUE(first) << first.error().texto;
  const auto request = w.repo.path() / ".morvik" / "anexos" / std::to_string(id) / "pedido" / "tela.png";
  EXPECT_EQ(first->anexos, std::vector<std::string>{request.string()});
  // The first terminal must be seen open before the second planning. Otherwise the later check
  // that it is gone could pass for a terminal that had never opened.
  ASSERT_TRUE(morvik::test::wait_until([&] { return w.st().pty.terminal_exists(*first->painel_maestro).has_value(); }));

  // A nullopt list means that no attachments were given, so the ones already moved into the
  // mission's request folder stay with it.
  auto second = mission_plan(w.st(), w.handle(), id, "faça a loja toda", AgentKind::claude, std::nullopt);
  ASSERT_TRUE(second) << second.error().texto;
  EXPECT_NE(second->painel_maestro, first->painel_maestro);
  // There is no wait here, so the earlier terminal has to be closed by the time mission_plan
  // returns.
  EXPECT_FALSE(w.st().pty.terminal_exists(*first->painel_maestro));
  EXPECT_EQ(second->anexos, first->anexos) << "no attachments given keeps the mission's own";
  EXPECT_TRUE(std::filesystem::exists(request));
}

// A maestro cut off while planning goes on by itself after a restart: in its
// own session, told why, once it had taken its request; afresh with the
// request again when it was cut off before.
TEST(MaestroPlanning, AMaestroCutOffWhilePlanningGoesOnByItselfAfterARestart) {
  // The second scenario of each case only goes on if the expected text is typed: the resumed
  // maestro waits for "de onde parou", while the fresh one shows its ready line and waits for the
  // whole request.
  const struct {
    const char* name;
    std::vector<std::string> first;  // the maestro's steps before the restart
    std::vector<std::string> second;
    // True when the second start must carry --resume with the session saved before the restart.
    bool resumes;
  } cases[] = {
      {"it had taken its request",
       {"raw", "print maestro (fake) pronto", "plan-wait", "idle"},
       {"raw", "until de onde parou", "plan-wait", "plan-tasks whole 1 claude true", "idle"},
       true},
      {"cut off before its box showed",
       {"raw", "quiet 600000"},
       {"raw", "print maestro (fake) pronto", "plan-wait", "plan-tasks whole 1 claude true", "idle"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlanWorld w;
    const auto id = w.new_mission();
    w.start_watch();
    auto planned = w.plan(id, c.first);
    ASSERT_TRUE(planned) << planned.error().texto;
    const std::string pane = planned->painel_maestro.value();
    const auto starts = w.fakes.dir() / (pane + ".starts");
    // The crash has to hit a maestro that is already running, so the first start must be on
    // record.
    ASSERT_TRUE(
        morvik::test::wait_until([&] { return morvik::test::read_file(starts) == "1\n"; }, std::chrono::seconds(30)));
    if (c.resumes) {
      // Crashing before the store records the request as taken would turn this case into the other
      // one, where the maestro starts afresh.
      ASSERT_TRUE(morvik::test::wait_until([&] { return *w.st().store.lock()->pane_request_taken(pane); },
                                           std::chrono::seconds(30)));
    }
    // Read before the crash, as it is compared with the arguments of the second start. The outer
    // check covers the read from the store, the inner one whether a session was recorded at all.
    const auto session = w.st().store.lock()->get_pane_session(pane);
    ASSERT_TRUE(session && session->has_value());
    // Set under the pane's own name and before the crash, because the restart launches the maestro
    // without another call from the test.
    w.fakes.scenario(pane, c.second);

    w.crash_and_restart();

    ASSERT_TRUE(morvik::test::wait_until([&] { return w.held(id).mission.estado == MissionState::plano_pronto; },
                                         std::chrono::seconds(30)))
        << "the maestro did not go on planning";
    EXPECT_EQ(morvik::test::read_file(starts), "2\n");
    const auto argv = w.fakes.argv(pane);
    const auto resume = std::ranges::find(argv, "--resume");
    // The flag counts only when the saved session follows it. Both iterators are compared with the
    // end before being read, so a missing flag, or one in last place, gives false and not an
    // invalid read.
    EXPECT_EQ(resume != argv.end() && std::next(resume) != argv.end() && *std::next(resume) == (*session)->session,
              c.resumes);
    // The count covers both starts. A resumed maestro got the request before the crash and only
    // the continue line after it, and a fresh one got the request after it: one request in either
    // case.
    const auto told = typed_lines_with(w, pane, "Continue o planejamento de onde parou").size();
    const auto asked = typed_lines_with(w, pane, w.plan_file(id).string()).size();
    EXPECT_EQ(told, c.resumes ? 1u : 0u);
    EXPECT_EQ(asked, 1u) << "the request is typed once in all";
    EXPECT_EQ(w.held(id).painel_maestro, pane);
  }
}

}  // namespace
}  // namespace morvik::missoes
