#include "desktop/missoes/comandos/comandos_confirmacao.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "core/git/retencao.hpp"
#include "core/git/runner.hpp"
#include "core/store/store.hpp"
#include "core/workspace/layout.hpp"
#include "desktop/estado/programas_retidos.hpp"
#include "desktop/missoes/comandos/comandos_missao.hpp"
#include "desktop/missoes/comandos/comandos_tarefa.hpp"
#include "desktop/missoes/tarefa/task_worktree.hpp"
#include "desktop/missoes/test_tarefas.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"
#include "tests/support/process.hpp"

namespace morvik::missoes {
namespace {

using maestro::TaskState;

// A cloned project whose file prepares every task and turns the browser
// tools on, open as a tab, with one task planned.
struct ForeignCommands : test::TaskWorld {
  std::int64_t mission = 0;
  std::filesystem::path prepared;

  ForeignCommands() {
    prepared = fakes.dir() / "preparou";
    repo.write(".morvik/projeto.json",
               R"({"preparo": "touch \"$MORVIK_FAKE_AGENT_DIR/preparou\"", "navegador": {"ligado": true}})");
    {
      auto ws = st().workspace.lock();
      ws->tabs.push_back({"proj", repo.path(), project_id, workspace::new_layout()});
      ws->active = project_id;
    }
    fakes.scenario("claude.tarefa-1", test::task_agent({"result " + test::result_json("pronta", "feito")}));
    mission = planned_mission({test::planned(1, "Um")});
    start_watch();
  }

  bool waiting() {
    const auto m = held(mission);
    const auto runtime = m.tarefas_vivas.find(1);
    return runtime != m.tarefas_vivas.end() && runtime->second.aguarda_confirmacao;
  }

  // Executes and waits until the task's start waits for the answer.
  void execute_until_asked() {
    ASSERT_TRUE(execute(mission));
    ASSERT_TRUE(morvik::test::wait_until([&] { return waiting() && !ui().payloads("comandos-do-projeto").empty(); }))
        << describe(mission);
    EXPECT_EQ(ui().payloads("comandos-do-projeto").front()["projeto"], project_id);
    EXPECT_EQ(state_of(mission, 1), TaskState::preparando);
    const auto view = mission_view_with_panes(st(), mission);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->tarefas.front().aguarda_confirmacao);
    EXPECT_FALSE(st().pty.terminal_exists(default_task_pane(mission, 1)));
  }
};

TEST(ProjectCommands, ATaskWaitsUntilTheUserAllowsWhatWasShownThenRuns) {
  ForeignCommands w;
  w.execute_until_asked();
  const auto pending = comandos_do_projeto_ler(w.st(), w.project_id);
  ASSERT_TRUE(pending) << pending.error().texto;
  EXPECT_EQ(pending->comandos, (workspace::ComandosDoProjeto{.preparo = R"(touch "$MORVIK_FAKE_AGENT_DIR/preparou")",
                                                             .navegador = {"npx -y chrome-devtools-mcp@latest"},
                                                             .url = "http://localhost:3000"}));
  ASSERT_TRUE(pending->digestos.preparo && pending->digestos.navegador);
  EXPECT_FALSE(std::filesystem::exists(w.prepared)) << "nothing ran before the answer";
  EXPECT_TRUE(w.fakes.argv("claude").empty());

  ASSERT_TRUE(comandos_do_projeto_confirmar(w.st(), w.handle(), w.project_id, pending->digestos, true));
  ASSERT_TRUE(w.wait_state(w.mission, 1, TaskState::em_revisao)) << w.describe(w.mission);
  EXPECT_TRUE(std::filesystem::exists(w.prepared));
  EXPECT_FALSE(w.waiting());
  const auto after = comandos_do_projeto_ler(w.st(), w.project_id);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->digestos.empty()) << "an unchanged project asks no more";
  EXPECT_EQ(after->comandos, workspace::ComandosDoProjeto{});
}

// A window that starts after the question was sent, or whose answer failed,
// still finds it.
TEST(ProjectCommands, TheQuestionStaysOpenUntilAnAnswerIsKept) {
  ForeignCommands w;
  w.execute_until_asked();
  const std::vector<paineis::PerguntaDeComandos> open{{w.project_id, "proj", w.repo.path().string()}};
  EXPECT_EQ(paineis::project_commands_questions(w.st()), open);

  const auto pending = comandos_do_projeto_ler(w.st(), w.project_id);
  ASSERT_TRUE(pending);
  const auto sql = [&](const char* text) {
    ASSERT_EQ(sqlite3_exec(w.st().store.lock()->connection(), text, nullptr, nullptr, nullptr), SQLITE_OK) << text;
  };
  sql("CREATE TRIGGER cheio BEFORE INSERT ON app_state BEGIN SELECT RAISE(FAIL, 'disco cheio'); END");
  EXPECT_FALSE(comandos_do_projeto_confirmar(w.st(), w.handle(), w.project_id, pending->digestos, true));
  EXPECT_EQ(paineis::project_commands_questions(w.st()), open);
  EXPECT_TRUE(w.waiting());

  sql("DROP TRIGGER cheio");
  ASSERT_TRUE(comandos_do_projeto_confirmar(w.st(), w.handle(), w.project_id, pending->digestos, true));
  EXPECT_EQ(paineis::project_commands_questions(w.st()), std::vector<paineis::PerguntaDeComandos>{});
  ASSERT_TRUE(w.wait_state(w.mission, 1, TaskState::em_revisao)) << w.describe(w.mission);
}

TEST(ProjectCommands, RefusedCommandsFailThePreparationWithTheReasonAndAreAskedAgain) {
  ForeignCommands w;
  w.execute_until_asked();
  const auto pending = comandos_do_projeto_ler(w.st(), w.project_id);
  ASSERT_TRUE(pending);
  ASSERT_TRUE(comandos_do_projeto_confirmar(w.st(), w.handle(), w.project_id, pending->digestos, false));
  ASSERT_TRUE(w.wait_state(w.mission, 1, TaskState::preparo_falhou)) << w.describe(w.mission);
  EXPECT_EQ(w.task(w.held(w.mission), 1).motivo, "os comandos do projeto não foram confirmados");
  EXPECT_FALSE(std::filesystem::exists(w.prepared));
  EXPECT_TRUE(w.fakes.argv("claude").empty());
  EXPECT_EQ(comandos_do_projeto_ler(w.st(), w.project_id)->digestos, pending->digestos) << "nothing was allowed";
  EXPECT_EQ(paineis::project_commands_questions(w.st()), std::vector<paineis::PerguntaDeComandos>{})
      << "the refusal answered it";
}

TEST(ProjectCommands, AnAnswerForAFileThatChangedSinceItWasShownAsksAgain) {
  ForeignCommands w;
  w.execute_until_asked();
  const auto shown = comandos_do_projeto_ler(w.st(), w.project_id);
  ASSERT_TRUE(shown);
  w.repo.write(".morvik/projeto.json", R"({"preparo": "touch \"$MORVIK_FAKE_AGENT_DIR/outro\""})");
  w.ui().clear();
  ASSERT_TRUE(comandos_do_projeto_confirmar(w.st(), w.handle(), w.project_id, shown->digestos, true));
  ASSERT_TRUE(morvik::test::wait_until([&] { return w.waiting() && !w.ui().payloads("comandos-do-projeto").empty(); }))
      << w.describe(w.mission);
  EXPECT_FALSE(std::filesystem::exists(w.fakes.dir() / "outro"));
  const auto now = comandos_do_projeto_ler(w.st(), w.project_id);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->comandos.preparo, R"(touch "$MORVIK_FAKE_AGENT_DIR/outro")");
  EXPECT_EQ(now->digestos.navegador, std::nullopt);
}

// The user's own repository, open as a tab, with no project file.
struct OwnRepository : test::TaskWorld {
  OwnRepository() {
    auto ws = st().workspace.lock();
    ws->tabs.push_back({"proj", repo.path(), project_id, workspace::new_layout()});
    ws->active = project_id;
  }

  void allow() {
    const auto pending = comandos_do_projeto_ler(st(), project_id);
    ASSERT_TRUE(pending) << pending.error().texto;
    ASSERT_TRUE(comandos_do_projeto_confirmar(st(), handle(), project_id, pending->digestos, true));
  }

  // Whether the mission's first task waits for the project's question.
  bool first_task_waits(std::int64_t mission) {
    const auto view = mission_view_with_panes(st(), mission);
    return view && view->tarefas.front().aguarda_confirmacao;
  }

  // Waits until the first task's agent left `file` in its worktree.
  void wait_until_left(std::int64_t mission, const char* file) {
    ASSERT_TRUE(morvik::test::wait_until([&] { return std::filesystem::exists(worktree(mission, 1) / file); }))
        << describe(mission);
  }

  // Ends the first task's work: the user marks it ready, or its agent, told
  // to by the file "vai", finishes.
  void finish_first_task(std::int64_t mission, bool by_hand) {
    if (!by_hand) {
      std::ofstream(fakes.dir() / "vai").put('\n');
      return;
    }
    const auto marked = task_mark_ready(st(), handle(), mission, 1);
    ASSERT_TRUE(marked) << marked.error().texto;
    EXPECT_TRUE(marked->tarefas.front().aguarda_confirmacao);
  }

  // Waits until the first task waits for the question and the question was asked.
  void wait_until_asked(std::int64_t mission) {
    ASSERT_TRUE(morvik::test::wait_until([&] {
      return first_task_waits(mission) && !ui().payloads("comandos-do-projeto").empty();
    })) << describe(mission);
  }
};

// Under the barrier a setting Morvik does not know keeps nothing waiting:
// "New mission" goes and no question is held. Beside a program the question
// is asked for, it is shown as such a setting, not as a program.
TEST(ProjectCommands, ASettingNobodyKnowsAsksNothingUnderTheBarrier) {
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"diff.algorithm", "histogram"},
      {"blame.ignoreRevsFile", ".git-blame-ignore-revs"},
      {"merge.ff", "false"},
      {"inventado.programa", "exit 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    OwnRepository w;
    w.repo.commit({{".git-blame-ignore-revs", "\n"}});
    w.repo.git({"config", c.key, c.value});
    const auto allowed = mission_can_start(w.st(), w.project_id);
    ASSERT_TRUE(allowed) << allowed.error().texto;
    EXPECT_EQ(*allowed, (PodeIniciar{true, std::nullopt, std::nullopt, false}));
    EXPECT_TRUE(paineis::project_commands_questions(w.st()).empty());
    EXPECT_EQ(paineis::repository_programs_refusal(w.st(), w.repo.path()), std::nullopt);

    w.repo.write(".git/hooks/pre-commit", "#!/bin/sh\n");
    std::filesystem::permissions(w.repo / ".git/hooks/pre-commit", std::filesystem::perms::owner_all);
    const auto asked = estado::programas_retidos(w.st(), w.repo.path());
    ASSERT_TRUE(asked) << asked.error().texto;
    ASSERT_EQ(asked->size(), 2U);
    EXPECT_TRUE(asked->front().ends_with("configuração que o Morvik não conhece, não se sabe que rode algo"))
        << asked->front();
    EXPECT_TRUE(asked->back().starts_with("hooks/pre-commit")) << asked->back();
  }
}

// A mission in a repository whose setting Morvik does not know runs its
// tasks under the barrier with no question.
TEST(ProjectCommands, AMissionRunsWhereASettingNobodyKnowsWasThereFromTheStart) {
  OwnRepository w;
  w.repo.git({"config", "inventado.programa", "exit 1"});
  w.fakes.scenario("claude.tarefa-1",
                   test::task_agent({"write um.txt um", "result " + test::result_json("pronta", "feito")}));
  const auto mission = w.planned_mission({test::planned(1, "Um")});
  w.start_watch();
  ASSERT_TRUE(w.execute(mission));
  ASSERT_TRUE(w.wait_state(mission, 1, TaskState::em_revisao)) << w.describe(mission);
  EXPECT_TRUE(w.ui().payloads("comandos-do-projeto").empty());
}

// Under the barrier git is never refused for what the repository names: a
// command no answer can cover, or a merge driver, runs there, and "New
// mission" goes with no question.
TEST(ProjectCommands, NewMissionGoesWhateverTheRepositoryNamesUnderTheBarrier) {
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"filter.x.clean", "cat $(echo x)"},
      {"merge.x.driver", "./junta %O %A %B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    OwnRepository w;
    w.repo.git({"config", c.key, c.value});
    const auto allowed = mission_can_start(w.st(), w.project_id);
    ASSERT_TRUE(allowed) << allowed.error().texto;
    EXPECT_EQ(*allowed, (PodeIniciar{true, std::nullopt, std::nullopt, false}));
    EXPECT_TRUE(paineis::project_commands_questions(w.st()).empty());
  }
}

// A setting written into the repository while a task works (an editor does
// so on every branch switch) holds nothing under the barrier: the leftover
// commit goes through with no question, and the work is on its branch.
TEST(ProjectCommands, ASettingWrittenWhileATaskWorksHoldsNoLeftoverCommit) {
  OwnRepository w;
  w.fakes.scenario("claude.tarefa-1", test::task_agent({"write sobra.txt resto", "wait-for vai",
                                                        "result " + test::result_json("pronta", "feito")}));
  const auto mission = w.planned_mission({test::planned(1, "Um")});
  w.start_watch();
  ASSERT_TRUE(w.execute(mission));
  ASSERT_TRUE(w.wait_state(mission, 1, TaskState::trabalhando)) << w.describe(mission);
  w.repo.git({"config", "inventado.programa", "exit 1"});
  w.ui().clear();
  std::ofstream(w.fakes.dir() / "vai").put('\n');
  ASSERT_TRUE(w.wait_state(mission, 1, TaskState::em_revisao)) << w.describe(mission);
  EXPECT_TRUE(w.ui().payloads("comandos-do-projeto").empty());
  EXPECT_TRUE(paineis::project_commands_questions(w.st()).empty());
  const auto branch = w.held(mission).tarefas_vivas.at(1).branch.value();
  EXPECT_EQ(w.repo.git({"show", branch + ":sobra.txt"}), "resto\n");
}

// A clean filter written into the repository while a task works holds its
// leftover commit: the task waits for the project's question rather than
// failing, whether its agent finished or the user marked it ready, and its
// work lands on its branch once the user allows it.
TEST(ProjectCommands, AHeldLeftoverCommitWaitsForTheAnswerThenGoesOn) {
  const struct {
    const char* name;
    bool by_hand;
  } cases[] = {
      {"the agent's own finish", false},
      {"Mark ready", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnRepository w;
    w.fakes.scenario(
        "claude.tarefa-1",
        c.by_hand ? test::task_agent({"write .gitattributes sobra.txt filter=segredo", "write sobra.txt resto"}, "idle")
                  : test::task_agent({"write .gitattributes sobra.txt filter=segredo", "write sobra.txt resto",
                                      "wait-for vai", "result " + test::result_json("pronta", "feito")}));
    const auto mission = w.planned_mission({test::planned(1, "Um")});
    w.start_watch();
    ASSERT_TRUE(w.execute(mission));
    ASSERT_NO_FATAL_FAILURE(w.wait_until_left(mission, "sobra.txt"));
    ASSERT_EQ(w.state_of(mission, 1), TaskState::trabalhando) << w.describe(mission);
    w.repo.git({"config", "filter.segredo.clean", "cat"});
    w.ui().clear();
    ASSERT_NO_FATAL_FAILURE(w.finish_first_task(mission, c.by_hand));
    ASSERT_NO_FATAL_FAILURE(w.wait_until_asked(mission));
    EXPECT_EQ(w.state_of(mission, 1), TaskState::trabalhando) << w.describe(mission);
    EXPECT_EQ(paineis::project_commands_questions(w.st()).size(), 1U);

    w.allow();
    ASSERT_TRUE(w.wait_state(mission, 1, TaskState::em_revisao)) << w.describe(mission);
    EXPECT_FALSE(w.first_task_waits(mission));
    const auto branch = w.held(mission).tarefas_vivas.at(1).branch.value();
    EXPECT_EQ(w.repo.git({"show", branch + ":sobra.txt"}), "resto\n");
  }
}

// The user's own repository with two clean filters of its own, each a
// script the repository holds.
struct FilteredRepository : OwnRepository {
  FilteredRepository() {
    repo.commit({{"limpa.sh", "cat\n"}, {"seca.sh", "cat\n"}});
    repo.git({"config", "filter.a.clean", "sh ./limpa.sh"});
    repo.git({"config", "filter.b.clean", "sh ./seca.sh"});
  }

  std::vector<std::string> shown() {
    const auto pending = comandos_do_projeto_ler(st(), project_id);
    EXPECT_TRUE(pending) << pending.error().texto;
    return pending ? pending->comandos.repositorio : std::vector<std::string>{};
  }

  std::string line_of(const std::string& start) {
    for (const auto& line : shown()) {
      if (line.starts_with(start)) return line;
    }
    ADD_FAILURE() << "no line " << start;
    return {};
  }
};

// When the question comes again for the repository, it marks each line that
// was not in what the user last allowed: an edited entry and one new to the
// list, not the one left as it was. An answer an older build kept (the
// digest alone) still reads, and then nothing is marked.
TEST(ProjectCommands, TheQuestionMarksTheEntriesThatChangedSinceTheUserAllowed) {
  const struct {
    const char* name;
    bool older_build;
  } cases[] = {{"kept with its lines", false}, {"kept by an older build", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilteredRepository w;
    const auto first = w.shown();
    ASSERT_EQ(first.size(), 2U);
    if (c.older_build) {
      const auto digest = workspace::digestos_dos_comandos({.repositorio = first}).repositorio;
      ASSERT_TRUE(workspace::confirmar_comandos(*w.st().store.lock(), w.repo.path(), {.repositorio = digest}));
    } else {
      w.allow();
    }
    const auto unchanged = comandos_do_projeto_ler(w.st(), w.project_id);
    ASSERT_TRUE(unchanged) << unchanged.error().texto;
    EXPECT_TRUE(unchanged->digestos.empty()) << "what was allowed stays allowed";

    w.repo.write("seca.sh", "tr a b\n");
    w.repo.write(".git/hooks/pre-commit", "#!/bin/sh\n");
    std::filesystem::permissions(w.repo / ".git/hooks/pre-commit", std::filesystem::perms::owner_all);
    const auto asked = comandos_do_projeto_ler(w.st(), w.project_id);
    ASSERT_TRUE(asked) << asked.error().texto;
    ASSERT_EQ(asked->comandos.repositorio.size(), 3U);
    EXPECT_EQ(asked->comandos.repositorio.front(), first.front()) << "the first filter is as it was";
    const std::vector<std::string> changed{w.line_of("filter.b.clean"), w.line_of("hooks/pre-commit")};
    EXPECT_EQ(asked->repositorioAlterado, c.older_build ? std::vector<std::string>{} : changed);
  }
}

// A content the user allowed stays allowed in the worktrees that still hold
// it: a mission's worktree made before main's script changed runs as
// allowed once the user allowed the new one too, while a content never
// allowed is still held. What is kept is what some worktree still holds.
TEST(ProjectCommands, AContentAllowedBeforeStaysAllowedInTheWorktreesThatHoldIt) {
  OwnRepository w;
  w.repo.commit({{"limpa.sh", "cat\n"}});
  w.repo.git({"config", "filter.x.clean", "sh ./limpa.sh"});
  w.allow();
  const auto worktree = w.repo / ".morvik/worktrees/1/1";
  w.repo.git({"worktree", "add", "-q", "-b", "zd-1-1", worktree.string()});
  w.repo.commit({{"limpa.sh", "tr a b\n"}});
  const auto asked = comandos_do_projeto_ler(w.st(), w.project_id);
  ASSERT_TRUE(asked) << asked.error().texto;
  ASSERT_TRUE(asked->digestos.repositorio) << "main's new script is asked";
  w.allow();

  const auto runs_as_allowed = [](const std::filesystem::path& folder) {
    const auto held = git::retencao_de_programas(folder, {"commit", "-q", "--allow-empty", "-m", "x"});
    EXPECT_TRUE(held) << held.error().texto;
    return held && held->sem_permissao == nullptr;
  };
  EXPECT_TRUE(runs_as_allowed(w.repo.path()));
  EXPECT_TRUE(runs_as_allowed(worktree)) << "the worktree holds the script allowed first";
  EXPECT_TRUE(runs_as_allowed(w.repo.path())) << "and main still runs as allowed";
  const auto stored = [&] { return workspace::comandos_confirmados(*w.st().store.lock(), w.repo.path()).value(); };
  EXPECT_EQ(stored().repositorioPermitido.size(), 2U);

  w.repo.write(".morvik/worktrees/1/1/limpa.sh", "tr b c\n");
  EXPECT_FALSE(runs_as_allowed(worktree)) << "a script never allowed is held";

  w.repo.git({"worktree", "remove", "--force", worktree.string()});
  w.repo.commit({{"limpa.sh", "tr c d\n"}});
  w.allow();
  EXPECT_TRUE(runs_as_allowed(w.repo.path()));
  EXPECT_EQ(stored().repositorioPermitido.size(), 1U) << "no worktree holds the earlier scripts";
}

// A hooks folder the work tree holds (a team's committed `.githooks`) is
// in every worktree at its own place: one answer covers a mission's
// worktree as it covers the project, as far as its hooks are the same.
TEST(ProjectCommands, AHooksFolderInTheWorkTreeIsAllowedOnceForEveryWorktree) {
  OwnRepository w;
  w.repo.commit({{".githooks/pre-commit", "#!/bin/sh\nexit 0\n"}});
  std::filesystem::permissions(w.repo / ".githooks/pre-commit", std::filesystem::perms::owner_all);
  w.repo.git({"update-index", "--chmod=+x", ".githooks/pre-commit"});
  w.repo.git({"commit", "-q", "-m", "executable"});
  w.repo.git({"config", "core.hooksPath", ".githooks"});
  w.allow();
  const auto worktree = w.repo / ".morvik/worktrees/1/1";
  w.repo.git({"worktree", "add", "-q", "-b", "zd-1-1", worktree.string()});
  for (const auto& folder : {w.repo.path(), worktree}) {
    SCOPED_TRACE(folder.string());
    const auto held = git::retencao_de_programas(folder, {"commit", "-q", "--allow-empty", "-m", "x"});
    ASSERT_TRUE(held) << held.error().texto;
    EXPECT_EQ(held->sem_permissao, nullptr) << "the allowed hook runs here";
  }
}

// A global hook of the user's that writes outside the repository is stopped
// by the barrier in a repository that names nothing: the leftover commit is
// a refusal the task waits on, whether its agent finished or the user
// marked it ready, and the question offers to let this repository's git
// run as the user's own. With that answer the same commit goes through, the
// hook's write made where it writes in their git; without it the barrier
// stands and the task fails with the barrier's words.
TEST(ProjectCommands, AHookOfTheUsersStoppedByTheBarrierWaitsForRunningAsTheirOwn) {
  const struct {
    const char* name;
    bool by_hand;
    bool allowed;
  } cases[] = {
      {"the agent's own finish, allowed", false, true},
      {"Mark ready, allowed", true, true},
      {"the agent's own finish, not allowed", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnRepository w;
    const auto hooks = w.fakes.dir() / "ganchos";
    const auto mark = w.fakes.dir() / "marca-de-fora";
    std::filesystem::create_directories(hooks);
    std::ofstream(hooks / "pre-commit") << "#!/bin/sh\necho fora >> '" << mark.string() << "'\n";
    std::filesystem::permissions(hooks / "pre-commit", std::filesystem::perms::owner_all);
    const auto gitconfig = w.fakes.dir() / "gitconfig";
    std::ofstream(gitconfig) << "[core]\n\thooksPath = " << hooks.string() << "\n";
    w.env.set("GIT_CONFIG_GLOBAL", gitconfig.string());
    w.fakes.scenario("claude.tarefa-1", c.by_hand
                                            ? test::task_agent({"write sobra.txt resto"}, "idle")
                                            : test::task_agent({"write sobra.txt resto", "wait-for vai",
                                                                "result " + test::result_json("pronta", "feito")}));
    const auto mission = w.planned_mission({test::planned(1, "Um")});
    w.start_watch();
    ASSERT_TRUE(w.execute(mission));
    ASSERT_NO_FATAL_FAILURE(w.wait_until_left(mission, "sobra.txt"));
    ASSERT_NO_FATAL_FAILURE(w.finish_first_task(mission, c.by_hand));
    ASSERT_NO_FATAL_FAILURE(w.wait_until_asked(mission));
    EXPECT_EQ(w.state_of(mission, 1), TaskState::trabalhando) << w.describe(mission);
    EXPECT_FALSE(std::filesystem::exists(mark));
    const auto pending = comandos_do_projeto_ler(w.st(), w.project_id);
    ASSERT_TRUE(pending) << pending.error().texto;
    EXPECT_EQ(pending->comandos.comoOSeu, std::vector<std::string>{});
    EXPECT_TRUE(pending->digestos.comoOSeu);
    EXPECT_FALSE(pending->digestos.repositorio);

    if (!c.allowed) {
      ASSERT_TRUE(comandos_do_projeto_confirmar(w.st(), w.handle(), w.project_id, pending->digestos, false));
      ASSERT_TRUE(w.wait_state(mission, 1, TaskState::falhou)) << w.describe(mission);
      const std::string why = w.held(mission).mission.tarefas.front().motivo.value_or("");
      EXPECT_NE(why.find("core.hookspath"), std::string::npos) << why;
      EXPECT_FALSE(std::filesystem::exists(mark));
      EXPECT_NE(git::git_command(w.repo.path(), {"commit", "-q", "-m", "x"}).barreira, nullptr);
      continue;
    }
    w.allow();
    ASSERT_TRUE(w.wait_state(mission, 1, TaskState::em_revisao)) << w.describe(mission);
    EXPECT_FALSE(w.first_task_waits(mission));
    EXPECT_EQ(morvik::test::read_file(mark), "fora\n");
    const auto branch = w.held(mission).tarefas_vivas.at(1).branch.value();
    EXPECT_EQ(w.repo.git({"show", branch + ":sobra.txt"}), "resto\n");
    EXPECT_FALSE(comandos_do_projeto_ler(w.st(), w.project_id)->digestos.comoOSeu);
  }
}

TEST(ProjectCommands, ABadDigestOrAClosedProjectIsRefused) {
  test::TaskWorld w;
  const workspace::DigestosDosComandos bad[] = {
      {.preparo = "abc"}, {.navegador = "abc"}, {.agentes = "abc"}, {.tipos = "abc"}};
  for (const auto& digestos : bad) {
    EXPECT_EQ(comandos_do_projeto_confirmar(w.st(), w.handle(), w.project_id, digestos, true).error().texto,
              "resumo dos comandos inválido");
  }
  EXPECT_EQ(comandos_do_projeto_ler(w.st(), 999).error().texto, "projeto não está aberto");
}

}  // namespace
}  // namespace morvik::missoes
