/*
 * Checks what the mission commands answer and what closing a tab or a project leaves behind in
 * memory, in the store, in the terminals and in the repository. The first fixture sends JSON
 * through a command frame; the later tests call the functions directly on missions with live
 * panes. A mission is brought to the wanted state, closed, and then judged by its panes, the
 * stored missions, the `mission-changed` payloads and git's refs. Part of the cleanup runs on
 * workers after the close has returned, so the tests that look at its results wait for it first.
 */
#include "desktop/missoes/comandos/comandos_missao.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <atomic>

#include "core/maestro/mission_rules.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/estado/projetos.hpp"
#include "desktop/missoes/git/levar_comandos.hpp"
#include "desktop/missoes/test_consolidacao.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "desktop/missoes/test_repo.hpp"
#include "tests/support/language.hpp"
#include "tests/support/process.hpp"

namespace morvik::missoes {
namespace {

// The commands as a page calls them: names, keys and answers.
struct MissionCommands : ::testing::Test {
  // The expected error texts are the Portuguese ones, so the guard has to stand before a command
  // builds its answer.
  morvik::test::LanguageGuard pt{false};
  test::MissionWorld w;
  comandos::test::TestFrame frame;

  MissionCommands() {
    // The commands work on the state handed over here, so the test sees their effects through `w`.
    // `w` is declared before `frame` and therefore outlives it.
    frame.app.managed().manage(w.panes.st);
    registrar_comandos_de_missao(frame.comandos);
  }
  std::string call(const std::string& cmd, const std::string& args) {
    // Doubled braces come out of fmt as single ones. `args` is pasted in unquoted, so it must
    // already be a JSON object.
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
};

TEST_F(MissionCommands, AnswerThroughThePageBridge) {
  std::int64_t project = 0;
  {
    // The block ends both locks before the command below runs on the same state.
    auto ws = w.st().workspace.lock();
    auto store = w.st().store.lock();
    project = estado::open_project_into_state(*ws, *store, w.repo.path().string()).value();
  }
  EXPECT_EQ(call("mission_can_start", fmt::format(R"({{"projectId":{}}})", project)),
            R"(ok {"ok":true,"motivo":null,"remedio":null,"pergunta":false})");

  const auto id = w.add_mission();
  // A plan with one task brings the mission to `plano_pronto`, the state the refused calls below
  // must leave untouched.
  w.change(id, [](estado::OpenMission& m) {
    maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{test::planned(1, "a")}});
  });
  // One untracked file is enough for the unforced start to be refused, and the answer is the bare
  // word `dirty` rather than a sentence.
  w.repo.write("solto.txt", "x");
  EXPECT_EQ(call("mission_execute", fmt::format(R"({{"id":{},"force":false}})", id)), "erro dirty");
  EXPECT_TRUE(call("mission_execute", fmt::format(R"({{"id":{}}})", id)).starts_with("erro ")) << "force is required";
  EXPECT_EQ(w.held(id).mission.estado, maestro::MissionState::plano_pronto);

  // The acceptance is stored trimmed: " npm test " comes back as "npm test". `substr(3)` cuts the
  // "ok " in front of the JSON.
  const auto answer = call("missao_aceite_final", fmt::format(R"({{"missao":{},"aceite":" npm test "}})", id));
  ASSERT_TRUE(answer.starts_with("ok ")) << answer;
  EXPECT_EQ(nlohmann::json::parse(answer.substr(3))["aceite_final"], "npm test");
  // Task 1 is only planned, not under review, so its acceptance cannot be edited yet.
  EXPECT_EQ(call("missao_tarefa_aceite", fmt::format(R"({{"mission":{},"task":1,"aceite":"npm test"}})", id)),
            "erro o aceite só pode ser editado numa tarefa em revisão");
}

// A mission with live panes: its maestro's, one per task, and the
// consolidation pane when `consolidation`.
struct Tabs : ::testing::Test {
  morvik::test::LanguageGuard pt{false};
  test::MissionWorld w;

  // Builds the mission through the `plan_ready` event, which gives it tasks 1 and 2, and then
  // overwrites the state that event set. The order matters: assigned earlier, `state` would be
  // lost to the event's own.
  std::int64_t mission_in(maestro::MissionState state, bool consolidation = false) {
    const auto id = w.add_mission();
    const auto pane = [&](const std::string& name) {
      // The sleep outlasts the checks, so a pane found dead was ended by the close and did not run
      // out by itself.
      EXPECT_TRUE(w.panes.run_in(name, {"sleep", "30"}));
      return name;
    };
    w.change(id, [&](estado::OpenMission& m) {
      maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{test::planned(1, "a"), test::planned(2, "b")}});
      m.mission.estado = state;
      m.painel_maestro = pane(fmt::format("maestro-{}-m", id));
      m.tarefas_vivas[1].painel = pane(fmt::format("tarefa-{}-1", id));
      m.tarefas_vivas[2].painel = pane(fmt::format("tarefa-{}-2", id));
      if (consolidation) {
        m.mission.consolidacao = maestro::Consolidacao{};
        // This name is not recorded on the mission as the other three are; it follows from the
        // mission's id alone.
        pane(fmt::format("consolidacao-{}", id));
      }
    });
    return id;
  }
  bool open(std::int64_t id) { return w.st().open_missions.lock()->missions.contains(id); }
  bool live(const std::string& pane) { return w.st().pty.terminal_exists(pane).has_value(); }
  std::vector<nlohmann::json> changes() { return w.ui().payloads("mission-changed"); }
};

TEST_F(Tabs, ClosingAnExecutingMissionsTabCancelsItAndEndsItsPanes) {
  const auto id = mission_in(maestro::MissionState::executando);
  const auto panes = {fmt::format("maestro-{}-m", id), fmt::format("tarefa-{}-1", id), fmt::format("tarefa-{}-2", id)};
  ASSERT_TRUE(mission_close_tab(w.st(), w.handle(), id, false));
  EXPECT_FALSE(open(id));
  EXPECT_TRUE(w.stored().empty()) << "cancelled, it no longer loads";
  for (const auto& pane : panes) EXPECT_FALSE(live(pane)) << pane;
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(changes().front()["estado"], "cancelada");
  // A second close no longer finds the mission: it answers an error and the page hears nothing
  // more, so the count stays at 1.
  EXPECT_EQ(mission_close_tab(w.st(), w.handle(), id, false).error().texto, "missão não está aberta");
  EXPECT_EQ(changes().size(), 1u);
}

TEST_F(Tabs, ClosingARunningMissionsTabCleansItsWorktreesAndBranchesLosingNoWork) {
  const auto id = mission_in(maestro::MissionState::executando);
  const auto worktrees = w.repo.path() / ".morvik" / "worktrees" / std::to_string(id);
  const auto finished = fmt::format("zd-{}-1-a", id);
  const auto editing = fmt::format("zd-{}-2-b", id);
  // Branches are named by mission, task and slug, so mission 7 would have `zd-7-1-a` and
  // `zd-7-2-b`, checked out in folders `1` and `2` under `worktrees/7`.
  w.repo.git({"worktree", "add", "-q", "-b", finished, (worktrees / "1").string(), "main"});
  w.repo.git({"worktree", "add", "-q", "-b", editing, (worktrees / "2").string(), "main"});
  // The two tasks differ in what could be lost: task 1 has its work in a commit, task 2 only in a
  // file never committed. The first may lose its branch if the commit is kept; the second must
  // keep its worktree.
  const auto tip = test::commit_in(worktrees / "1", {{"feito.txt", "pronto\n"}}, "tarefa 1");
  morvik::test::write_file(worktrees / "2" / "meio.txt", "ainda editando\n");

  {
    // The close must leave git to a worker. The guard covers only this block, because the checks
    // below run git on this thread themselves.
    const test::NoGitOnThisThread ui_thread;
    ASSERT_TRUE(mission_close_tab(w.st(), w.handle(), id, false));
  }
  ASSERT_EQ(changes().size(), 1u) << "the view goes out before the cleanup";
  EXPECT_FALSE(live(fmt::format("tarefa-{}-1", id)));
  // The last step of the cleanup that touches the repository.
  ASSERT_TRUE(morvik::test::wait_until(
      [&] {
        // With `--verify -q`, rev-parse exits with 1 and prints nothing when the ref is missing,
        // which tells a deleted branch from git failing in another way.
        return w.repo.try_git({"rev-parse", "-q", "--verify", "refs/heads/" + finished}).exit_code == 1;
      },
      std::chrono::seconds(60)))
      << "the cleanup ran on a worker";
  EXPECT_EQ(w.repo.try_git({"rev-parse", "-q", "--verify", "refs/heads/" + finished}).exit_code, 1);
  // The deleted branch's tip is kept under a ref of its own, so git's garbage collection cannot
  // drop the commit.
  EXPECT_EQ(w.repo.git({"rev-parse", fmt::format("refs/morvik/limpeza/{}/{}", id, finished)}),
            w.repo.git({"rev-parse", tip}))
      << "the task's commit stays reachable";
  EXPECT_EQ(morvik::test::read_file(worktrees / "2" / "meio.txt"), "ainda editando\n");
  // The branch being edited stays along with its worktree and the uncommitted file.
  EXPECT_EQ(w.repo.try_git({"rev-parse", "-q", "--verify", "refs/heads/" + editing}).exit_code, 0);
}

// "Executar", and the tab closed at once: the task's start was under way but
// had made nothing yet when the close cleaned the mission up. A cancelled
// mission never loads again, so whatever that start makes afterwards would
// stay for good: no worktree, task branch or attachment copy may be left.
TEST_F(Tabs, ClosingRightAfterExecuteLeavesNothingOfTheTaskStart) {
  const morvik::test::TempDir outside;
  const auto shot = outside / "tela.png";
  morvik::test::write_file(shot, "png");
  const auto id = w.add_mission();
  // The start asks git whether its branch exists, just before it makes the
  // worktree, and waits there at this pipe until the test writes to it.
  const auto gate = outside / "porta";
  // Opening a pipe for reading blocks until someone opens it for writing, which is what holds the
  // start still.
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  morvik::test::GitFault asked(fmt::format("rev-parse --verify --quiet refs/heads/zd-{}-1-a", id));
  // The file `dentro` is made before the blocking read, so once it exists the start is known to
  // have reached the gate. `once` lets later calls of the same git command through.
  asked.once().before(fmt::format(": > '{}'\nread _ < '{}'", (outside / "dentro").string(), gate.string()));
  w.change(id, [&](estado::OpenMission& m) {
    auto task = test::planned(1, "a");
    task.anexos = {shot.string()};
    maestro::run_mission_event(m.mission, maestro::ev::plan_ready{{task}});
    m.anexos = {shot.string()};
  });
  const auto executed = mission_execute(w.st(), mission_callbacks(w.handle()), id, true);
  ASSERT_TRUE(executed) << executed.error().texto;
  // Closing before this point could find the start not yet under way, and the test would miss the
  // moment it is about.
  ASSERT_TRUE(morvik::test::wait_until([&] { return std::filesystem::exists(outside / "dentro"); }));
  ASSERT_TRUE(mission_close_tab(w.st(), w.handle(), id, false));
  // Two workers: the start holds one, the cleanup takes the other and this
  // job after it.
  std::atomic<bool> cleaned = false;
  w.workers->finish([&] { cleaned = true; });
  // Either the cleanup has finished or it is waiting for the held start. Waiting for `cleaned`
  // alone would never end in the second case, since the start cannot go on before the gate is
  // written to.
  ASSERT_TRUE(morvik::test::wait_until([&] { return cleaned || w.st().task_starts.awaited(id); }));
  morvik::test::write_file(gate, "\n");
  // The workers are stopped before the folders and branches are looked at, so that neither the
  // start nor the cleanup is still changing them.
  w.workers->stop();

  const auto morvik = w.repo.path() / ".morvik";
  EXPECT_FALSE(std::filesystem::exists(morvik / "worktrees" / std::to_string(id)));
  EXPECT_FALSE(std::filesystem::exists(morvik / "anexos" / std::to_string(id)));
  EXPECT_EQ(w.repo.git({"branch", "--list", fmt::format("zd-{}-*", id)}), "");
  // Without the hold having happened, the empty results above would prove nothing about the race.
  EXPECT_TRUE(asked.fired());
}

TEST_F(Tabs, ClosingAConcludedMissionsTabEndsOnlyItsConsolidationPane) {
  const auto id = mission_in(maestro::MissionState::concluida, true);
  // A concluded mission is not cancelled by the close: its state stays `concluida`, and the panes
  // of its tasks and maestro live on.
  ASSERT_TRUE(mission_close_tab(w.st(), w.handle(), id, false));
  EXPECT_FALSE(live(fmt::format("consolidacao-{}", id)));
  EXPECT_TRUE(live(fmt::format("tarefa-{}-1", id)));
  EXPECT_TRUE(live(fmt::format("maestro-{}-m", id)));
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(changes().front()["estado"], "concluida");
  EXPECT_FALSE(open(id));
}

TEST_F(Tabs, AClosedProjectTakesOnlyItsMissionsThatWouldGoOn) {
  const auto running = mission_in(maestro::MissionState::executando);
  const auto conflict = mission_in(maestro::MissionState::conflito_final, true);
  const auto done = mission_in(maestro::MissionState::concluida);
  const auto elsewhere = mission_in(maestro::MissionState::executando);
  // Moves this mission to another project, so that it shows whether the close looks at the project
  // and not only at the state.
  w.st().open_missions.lock()->missions.at(elsewhere).project_id = w.project_id + 1;
  w.change(conflict, [](estado::OpenMission& m) { m.mission.conflito = maestro::Conflito{}; });
  w.panes.run_in(fmt::format("missao-{}-conflito", conflict), {"sleep", "30"});

  {
    const test::NoGitOnThisThread ui_thread;
    close_project_missions(w.st(), w.handle(), w.project_id);
  }
  EXPECT_FALSE(open(running));
  EXPECT_FALSE(open(conflict));
  EXPECT_TRUE(open(done));
  EXPECT_TRUE(open(elsewhere));
  EXPECT_FALSE(live(fmt::format("tarefa-{}-1", running)));
  EXPECT_FALSE(live(fmt::format("missao-{}-conflito", conflict)));
  EXPECT_FALSE(live(fmt::format("consolidacao-{}", conflict)));
  EXPECT_TRUE(live(fmt::format("tarefa-{}-1", conflict))) << "a conflict is not cancelled";
  EXPECT_TRUE(live(fmt::format("tarefa-{}-1", elsewhere)));
  // Only the two missions that were closed are told to the page, the cancelled one first and the
  // one in conflict with its state unchanged.
  const auto told = changes();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0]["id"], running);
  EXPECT_EQ(told[0]["estado"], "cancelada");
  EXPECT_EQ(told[1]["id"], conflict);
  EXPECT_EQ(told[1]["estado"], "conflito_final");
}

// Stops the mission on a merge's conflicts over a real repository: its
// landing's in the project folder itself, or an integration's in the
// integration worktree. Answers the folder that holds the open merge.
std::filesystem::path stop_on_conflict(test::ConsolidationState& s, bool landing) {
  s.task_branch(1, {{"README.md", "um\n"}});
  // For a landing the tasks touch different files, so they integrate cleanly and the conflict
  // comes later. Otherwise both write `README.md`, "um" against "dois", and the second merge
  // stops.
  s.task_branch(2, {{landing ? "dois.txt" : "README.md", "dois\n"}});
  s.consolidating(maestro::Consolidacao{.sem_agente = true}, std::nullopt);
  // Only task 1 is asked for here; the integration goes on to task 2 by itself, which is where the
  // conflict arises.
  s.run(
      {{.kind = maestro::EffectKind::prepare_integration}, {.kind = maestro::EffectKind::integrate_task, .tarefa = 1}});
  if (!landing) {
    EXPECT_EQ(s.state(), maestro::MissionState::conflito_integracao);
    return s.w.held(s.id).integracao->worktree;
  }
  EXPECT_EQ(s.state(), maestro::MissionState::consolidada);
  // Main now has "outro" where the integrated work has "um", so the final merge cannot settle
  // `README.md`.
  test::commit_in(s.project(), {{"README.md", "outro\n"}}, "no main");
  EXPECT_TRUE(mission_merge_final(s.w.st(), s.callbacks, s.id));
  EXPECT_EQ(s.state(), maestro::MissionState::conflito_final);
  return s.project();
}

TEST(ClosingAConflict, AsksFirstThenAbortsTheMergeAndClosesTheMission) {
  morvik::test::LanguageGuard pt{false};
  struct Case {
    const char* name;
    bool landing;
    bool by_project;
    bool stays_open;                    // in memory afterwards
    std::optional<std::string> stored;  // "estado aba" as loaded again; none: not loaded (cancelled)
  };
  // In `stored`, "consolidada 0" means that state with the tab closed. Aborting a landing only
  // takes the mission back to `consolidada`, which closing a project leaves open, hence the `true`
  // in the second row. Aborting an integration cancels the mission either way.
  const Case cases[] = {
      {"a landing's, closing its tab", true, false, false, "consolidada 0"},
      {"a landing's, closing its project", true, true, true, "consolidada 1"},
      {"an integration's, closing its tab", false, false, false, std::nullopt},
      {"an integration's, closing its project", false, true, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ConsolidationState s;
    const auto folder = stop_on_conflict(s, c.landing);
    ASSERT_TRUE(test::has_merge_head(folder));
    const auto head = test::trimmed(s.w.repo.git({"rev-parse", "HEAD"}));
    const auto before = s.state();
    const auto close = [&](bool force) -> Resultado<void> {
      if (!c.by_project) return mission_close_tab(s.w.st(), s.w.handle(), s.id, force);
      // A project is closed in two steps: its merges are aborted first, and its missions are
      // closed only if that was not refused.
      auto aborted = abort_project_merges(s.w.st(), s.w.handle(), s.w.project_id, force);
      if (aborted) close_project_missions(s.w.st(), s.w.handle(), s.w.project_id);
      return aborted;
    };

    // Without `force` the close is refused as a question, and nothing may have changed by then:
    // state, merge, tab and conflict shell are all checked.
    const auto refused = close(false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().texto, kOpenMerge);
    EXPECT_EQ(s.state(), before);
    EXPECT_TRUE(test::has_merge_head(folder));
    EXPECT_TRUE(s.w.held(s.id).aba_aberta);
    EXPECT_TRUE(s.w.st().pty.terminal_exists(conflict_pane_id(s.id))) << "the conflict shell stays";

    const auto closed = close(true);
    ASSERT_TRUE(closed) << closed.error().texto;
    EXPECT_FALSE(test::has_merge_head(folder));
    EXPECT_FALSE(s.w.st().pty.terminal_exists(conflict_pane_id(s.id)));
    EXPECT_EQ(s.w.st().open_missions.lock()->missions.contains(s.id), c.stays_open);
    // Stays empty when the mission is not among those loaded, which is how a cancelled one shows.
    std::optional<std::string> stored;
    for (const auto& loaded : s.w.stored()) {
      if (loaded.mission.id == s.id) stored = loaded.mission.estado + (loaded.mission.aba_aberta ? " 1" : " 0");
    }
    EXPECT_EQ(stored, c.stored);
    if (c.landing) {
      // The project folder is back where it was before the landing: same commit, main's own text
      // and no tracked file changed.
      EXPECT_EQ(test::trimmed(s.w.repo.git({"rev-parse", "HEAD"})), head);
      EXPECT_EQ(morvik::test::read_file(s.project() / "README.md"), "outro\n");
      EXPECT_EQ(s.w.repo.git({"status", "--porcelain", "--untracked-files=no"}), "");
    } else {
      const auto integration = estado::integration_worktree_path(s.project(), s.id);
      // Both the folder and git's record of the worktree must go; a record left behind would still
      // be listed.
      EXPECT_FALSE(std::filesystem::exists(integration));
      EXPECT_EQ(s.w.repo.git({"worktree", "list", "--porcelain"}).find(integration.string()), std::string::npos);
      // `substr` drops the newline that git prints after the hash, as `head` was trimmed.
      EXPECT_EQ(s.w.repo.git({"rev-parse", "HEAD"}).substr(0, head.size()), head) << "the project never merged";
    }
  }
}

}  // namespace
}  // namespace morvik::missoes
