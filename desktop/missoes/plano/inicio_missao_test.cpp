/*
 * Tests the start of a mission through `mission_execute`, along with the parallel limit and the
 * answer of `mission_can_start`. The fixture replaces the worker launch with a recorder and gives
 * the maestro a real terminal, so a test can see which tasks were started and whether the pane was
 * closed. Refused and failed starts are checked for what they must leave alone: the held mission,
 * the store, the pane and the project's files. The last test runs one table of folders through
 * `mission_can_start`.
 */
#include "desktop/missoes/plano/inicio_missao.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <mutex>

#include "core/agents/projeto_exemplo.hpp"
#include "core/maestro/mission_rules.hpp"
#include "desktop/estado/projetos.hpp"
#include "desktop/missoes/comandos/comandos_missao.hpp"
#include "desktop/missoes/git/mudancas.hpp"
#include "desktop/missoes/test_missoes.hpp"
#include "tests/support/env.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;
using test::MissionWorld;

// `callbacks` is declared last, after `w`, which its initializer uses, and after the mutex and the
// list its recorder writes to, so it is also destroyed before them.
struct Start : ::testing::Test {
  morvik::test::LanguageGuard pt{false};
  MissionWorld w;
  std::mutex mutex;
  std::vector<std::uint32_t> spawned;
  MissionCallbacks callbacks = mission_callbacks(w.handle());

  Start() {
    // Records the task id in place of launching a worker, so `spawned` lists the tasks the start
    // asked for.
    callbacks.spawn_mission_worker = [this](std::int64_t, std::uint32_t task) {
      std::lock_guard lock(mutex);
      spawned.push_back(task);
    };
  }

  // A mission with a ready plan of two tasks, the second waiting on the
  // first, and its maestro still running in its pane.
  std::int64_t ready_mission() {
    const auto id = w.add_mission();
    const std::string maestro = "maestro-" + std::to_string(id) + "-pane";
    // A process that simply stays alive, so that a missing terminal later means the start closed
    // it.
    EXPECT_TRUE(w.panes.run_in(maestro, {"sleep", "30"}));
    w.change(id, [&](estado::OpenMission& m) {
      maestro::run_mission_event(m.mission,
                                 maestro::ev::plan_ready{{test::planned(1, "a"), test::planned(2, "b", {1})}});
      m.painel_maestro = maestro;
      // Left here so that a start can be seen to clear it.
      m.erro = "um erro antigo";
    });
    return id;
  }

  std::size_t changes() { return w.ui().payloads("mission-changed").size(); }
};

// One untracked file makes the project dirty. The refused start must leave everything as it was,
// and the same call with force must then go through, with the file still uncommitted.
TEST_F(Start, UncommittedWorkAnswersDirtyUntilForced) {
  const auto id = ready_mission();
  const auto maestro = *w.held(id).painel_maestro;
  w.repo.write("notas.txt", "meu trabalho\n");

  const auto dirty = mission_execute(w.st(), callbacks, id, false);
  ASSERT_FALSE(dirty);
  EXPECT_EQ(dirty.error().texto, "dirty");
  EXPECT_EQ(w.held(id).mission.estado, MissionState::plano_pronto);
  EXPECT_EQ(w.stored().front().mission.estado, "plano_pronto");
  EXPECT_TRUE(w.st().pty.terminal_exists(maestro)) << "a refused start closes nothing";
  // The ignore lines are written only after the search for uncommitted work, so a refusal must not
  // create the file.
  EXPECT_FALSE(std::filesystem::exists(w.repo / ".gitignore"));
  EXPECT_EQ(changes(), 0u);
  EXPECT_TRUE(spawned.empty());

  const auto view = mission_execute(w.st(), callbacks, id, true);
  ASSERT_TRUE(view) << view.error().texto;
  EXPECT_EQ(view->estado, MissionState::executando);
  const auto held = w.held(id);
  EXPECT_EQ(held.base_commit, w.repo.head());
  EXPECT_EQ(held.base_branch, "main");
  EXPECT_EQ(held.erro, std::nullopt);
  EXPECT_EQ(w.stored().front().mission.estado, "executando");
  EXPECT_EQ(w.stored().front().mission.base_commit, w.repo.head());
  EXPECT_EQ(morvik::test::read_file(w.repo / ".gitignore"),
            ".morvik/worktrees/\n.morvik/missoes/\n.morvik/anexos/\n.morvik/browser/\n.morvik/recursos/\n");
  EXPECT_FALSE(w.st().pty.terminal_exists(maestro));
  // Task 2 depends on task 1, so only task 1 may start now.
  EXPECT_EQ(spawned, (std::vector<std::uint32_t>{1})) << "the first task went to a worker of its own";
  EXPECT_EQ(changes(), 1u);

  // The mission is executing by now, so even a forced start is refused, and no second event is
  // sent.
  const auto again = mission_execute(w.st(), callbacks, id, true);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().texto, "a missão não está com o plano pronto");
  EXPECT_EQ(changes(), 1u);
  EXPECT_EQ(mission_execute(w.st(), callbacks, id + 1, false).error().texto, "missão não está aberta");
}

// Starts without force although the folder has uncommitted files: they lie under `.morvik/`, or
// are a `.gitignore` whose only line is one of the project's own ignore lines.
TEST_F(Start, TheProgramsOwnFilesAreNotTheUsersWork) {
  const auto id = ready_mission();
  w.repo.write(".morvik/missoes/1/plano.json", "{}");
  w.repo.write(".gitignore", ".morvik/missoes/\n");
  // Differs from the default of 3, so the 1 expected below can only come from this file.
  morvik::test::write_file(w.repo / ".morvik" / "projeto.json", R"({"paralelo": 1})");
  const auto view = mission_execute(w.st(), callbacks, id, false);
  ASSERT_TRUE(view) << view.error().texto;
  EXPECT_EQ(w.held(id).mission.paralelo, 1u) << "the limit is read from the project file again";
  // The line already there stays first and is not repeated; the four others are added after it.
  EXPECT_EQ(morvik::test::read_file(w.repo / ".gitignore"),
            ".morvik/missoes/\n.morvik/worktrees/\n.morvik/anexos/\n.morvik/browser/\n.morvik/recursos/\n");
}

// Without its `task` table the store cannot take the mission, so the start fails at the save,
// after the checks have passed and the copy has been changed.
TEST_F(Start, AFailedSaveLeavesTheMissionReady) {
  const auto id = ready_mission();
  const auto before = w.held(id);
  {
    // The block gives the lock back before `mission_execute` works with the same store.
    auto store = w.st().store.lock();
    ASSERT_EQ(sqlite3_exec(store->connection(), "DROP TABLE task", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  const auto failed = mission_execute(w.st(), callbacks, id, true);
  ASSERT_FALSE(failed);
  // The new state, the base commit and the cleared error were set on the copy alone, so the held
  // mission must equal the old one in full.
  EXPECT_EQ(w.held(id), before);
  EXPECT_TRUE(w.st().pty.terminal_exists(*before.painel_maestro));
  EXPECT_TRUE(spawned.empty());
}

// Covers a missing file, a valid one and one that is not valid JSON; the first and the last both
// fall back to 3.
TEST(ProjectParallelLimit, ComesFromTheProjectFileOrIsThree) {
  const morvik::test::TempDir folder;
  EXPECT_EQ(project_parallel_limit(folder.path()), 3u);
  morvik::test::write_file(folder.path() / ".morvik" / "projeto.json", R"({"paralelo": 5})");
  EXPECT_EQ(project_parallel_limit(folder.path()), 5u);
  morvik::test::write_file(folder.path() / ".morvik" / "projeto.json", "{");
  EXPECT_EQ(project_parallel_limit(folder.path()), 3u);
}

// Each case opens a folder as a project in the same `ready` world, whichever repository it comes
// from, and compares the whole answer: whether a mission can start and, if not, the reason and the
// remedy.
TEST(MissionCanStart, JudgesTheOpenProjectsFolder) {
  morvik::test::LanguageGuard pt{false};
  MissionWorld fresh(false);
  const morvik::test::TempDir plain;
  struct Case {
    const char* name;
    std::filesystem::path folder;
    PodeIniciar answer;
    // False removes the four identity variables while the case is judged, so that git has only its
    // configuration to go by.
    bool identity_in_environment = true;
  };
  MissionWorld ready;
  // A clone on a machine where git was never told who commits.
  MissionWorld nameless;
  // With this setting git refuses to make up an identity from the user and host names, so the
  // answer does not depend on the machine running the test.
  nameless.repo.git({"config", "user.useConfigOnly", "true"});
  // The introduction's sample, made by someone who never told git who they are.
  const morvik::test::TempDir home;
  // Declared outside the block, because the guard must end with it while the path is needed by the
  // cases below.
  std::filesystem::path sample;
  {
    morvik::test::EnvGuard no_identity;
    no_identity.set_search_path(std::getenv("PATH"));
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL"}) {
      no_identity.unset(name);
    }
    // Made while no identity variable is set, yet the case expects a yes, which a repository
    // without commits does not get; so the sample has to come with a commit of its own.
    sample = agents::create_example_project(home.path() / "Morvik").value();
  }
  const Case cases[] = {
      {"a repository with a commit", ready.repo.path(), {true, std::nullopt, std::nullopt}},
      {"the sample project", sample, {true, std::nullopt, std::nullopt}},
      {"a repository without commits",
       fresh.repo.path(),
       {false, "o repositório ainda não tem commits",
        "Faça um primeiro commit (git add -A e git commit) e tente de novo."}},
      {"not a repository",
       plain.path(),
       {false, "a pasta do projeto não é um repositório git",
        "Rode git init na pasta do projeto e faça um primeiro commit; depois tente de novo."}},
      {"a repository where git does not know who commits",
       nameless.repo.path(),
       {false, "o git não sabe quem você é, e sem isso nenhum commit das tarefas é feito",
        "Rode git config user.email \"voce@exemplo.com\" e git config user.name \"Seu Nome\" na pasta do projeto "
        "(ou com --global, para todos) e tente de novo."},
       false},
      {"the same repository with an identity in the environment",
       nameless.repo.path(),
       {true, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t project = 0;
    {
      auto ws = ready.st().workspace.lock();
      auto store = ready.st().store.lock();
      project = estado::open_project_into_state(*ws, *store, c.folder.string()).value();
    }
    // Optional so that only the cases that ask for it change the environment; it lives until the
    // end of the iteration and so covers the call to `mission_can_start`.
    std::optional<morvik::test::EnvGuard> no_identity;
    if (!c.identity_in_environment) {
      no_identity.emplace();
      for (const char* name : {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL"}) {
        no_identity->unset(name);
      }
    }
    const auto answer = mission_can_start(ready.st(), project);
    ASSERT_TRUE(answer) << answer.error().texto;
    EXPECT_EQ(*answer, c.answer);
    if (c.answer.ok) {
      EXPECT_EQ(json::to_text(*answer), R"({"ok":true,"motivo":null,"remedio":null,"pergunta":false})");
    } else {
      // Only the start is compared, up to the opening quote of the remedy. The reasons hold no
      // quotes and can be pasted in as they are, while one remedy does and would appear escaped in
      // the JSON.
      EXPECT_TRUE(
          json::to_text(*answer).starts_with(R"({"ok":false,"motivo":")" + *c.answer.motivo + R"(","remedio":")"));
    }
  }
  // No project was opened under this id, which is an error and not an answer with `ok` false.
  EXPECT_EQ(mission_can_start(ready.st(), 999).error().texto, "projeto não está aberto");
}

}  // namespace
}  // namespace morvik::missoes
