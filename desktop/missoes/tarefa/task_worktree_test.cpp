/*
 * Checks how a task's git worktree is prepared, using real repositories, from the naming of its
 * branch to the script that ends in the agent's run. The fixture commits a base and fills
 * `launch`; the cases change that record as they need and pass it, with the project's file, to the
 * preparation. Work falls into two stages: what the preparation does shows in the worktree at
 * once, while the ready marker and the configured copies appear only after run_script. Several
 * cases prepare the same launch again, to pin down what survives a restart and what is cleared.
 */
#include "desktop/missoes/tarefa/task_worktree.hpp"

#include <gtest/gtest.h>

#include "core/git/repositorio.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/language.hpp"

namespace morvik::missoes {
namespace {

namespace fs = std::filesystem;

// The project's file as the task start reads it before the preparation.
workspace::ProjectConfig project_file(const TaskLaunch& launch) {
  // A project file that cannot be loaded at all throws here and ends the case. A readable file
  // with a wrong entry must still load, because the cases below expect the preparation to refuse
  // it.
  return workspace::load_project_json(launch.project).value();
}

// The length rows pin the limit of 40. In the third title the last hyphen within reach follows 39
// characters, so "exemplos" is dropped whole; in the fourth the hyphen comes right after character
// 40, so all 40 stay; the fifth has no hyphen and is cut in mid-word. Letters without a listed
// base, such as ß, Æ and ø, act as separators.
TEST(TaskSlug, FoldsAccentsSeparatesEverythingElseAndCutsAtAHyphen) {
  const struct {
    const char* titulo;
    const char* slug;
  } cases[] = {
      {"Çà&ñ Über straße", "ca-n-uber-stra-e"},
      {"Migração do Banco de Dados", "migracao-do-banco-de-dados"},
      {"Revisar a documentação da API pública e exemplos", "revisar-a-documentacao-da-api-publica-e"},
      {"abcdefghij-abcdefghij-abcdefghij-abcdefg-xyz", "abcdefghij-abcdefghij-abcdefghij-abcdefg"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrs", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
      {"  !! ! ", ""},
      {"--Já   vai--", "ja-vai"},
      {"Ÿ Æsir øst 2", "sir-st-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.titulo);
    EXPECT_EQ(task_slug(c.titulo), c.slug);
  }
  // A title that gives an empty slug must not leave a hyphen at the end of the branch name.
  EXPECT_EQ(computed_task_branch(7, 3, "!! !"), "zd-7-3");
  EXPECT_EQ(computed_task_branch(7, 3, "Migração do Banco"), "zd-7-3-migracao-do-banco");
}

class TaskWorktree : public ::testing::Test {
 protected:
  TaskWorktree() {
    // Ignoring .morvik/ keeps the worktrees made below it out of the project's own status. It is
    // also why the case that tracks a file there has to force the add.
    base = repo.commit({{"a.txt", "base\n"}, {".gitignore", ".morvik/\n"}});
    launch.project = repo.path();
    launch.mission = 7;
    launch.task = 2;
    launch.worktree = task_worktree_path(repo.path(), 7, 2);
    launch.branch = "zd-7-2-api";
    launch.base = base;
    launch.pane = default_task_pane(7, 2);
  }

  // Returns git's output untouched, so expected values carry the final newline. A failing command
  // is only recorded as a failure and the case goes on; commands that are meant to fail are
  // therefore run without this helper.
  std::string in_worktree(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {test::real_git(), "-C", launch.worktree.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const test::RunResult run = test::run_process(argv);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }

  // Runs the returned script in the worktree with a stand-in agent that exits 5.
  test::RunResult run_script(const workspace::PreparoScript& script) const {
    // The 5 tells the outcomes apart: a script that got as far as the agent ends with 5, one that
    // stopped earlier ends with a code of its own.
    const plataforma::ShellCommand command = script.command("sh", {"-c", "exit 5"});
    // env looks the program up on the PATH, so the script's command may name it without a folder.
    std::vector<std::string> argv = {"/usr/bin/env", command.program};
    argv.insert(argv.end(), command.args.begin(), command.args.end());
    test::RunOptions options;
    options.cwd = launch.worktree.string();
    return test::run_process(argv, options);
  }

  // Portuguese, which the literal error texts below rely on.
  test::LanguageGuard pt{false};
  // Declared before `repo`, so git's test environment is in place when the repository is made and
  // outlasts it.
  test::GitEnvironment git_env;
  test::GitRepo repo;
  std::string base;
  TaskLaunch launch;
};

TEST_F(TaskWorktree, FirstPreparationMakesTheWorktreeLaterOnesReuseItAndClearTheOldFiles) {
  const auto first = prepare_task_worktree(launch, project_file(launch));
  ASSERT_TRUE(first) << first.error().texto;
  EXPECT_EQ(in_worktree({"rev-parse", "--abbrev-ref", "HEAD"}), "zd-7-2-api\n");
  EXPECT_EQ(test::read_file(launch.worktree / kMorvikGitignore), "*\n");
  // The ready marker comes from this run of the script; the second preparation below removes it
  // and leaves none.
  EXPECT_EQ(run_script(*first).exit_code, 5);
  EXPECT_TRUE(fs::exists(launch.worktree / kPreparoOk));

  // Leftovers of an earlier run: a reported status, an altered ignore file and uncommitted work.
  // The first two must be reset, the work must stay.
  test::write_file(launch.worktree / kTarefaJson, "{\"status\":\"pronta\"}");
  test::write_file(launch.worktree / kMorvikGitignore, "changed\n");
  test::write_file(launch.worktree / "b.txt", "work in progress\n");
  const auto again = prepare_task_worktree(launch, project_file(launch));
  ASSERT_TRUE(again) << again.error().texto;
  EXPECT_FALSE(fs::exists(launch.worktree / kTarefaJson));
  EXPECT_FALSE(fs::exists(launch.worktree / kPreparoOk));
  EXPECT_EQ(test::read_file(launch.worktree / kMorvikGitignore), "*\n");
  EXPECT_EQ(test::read_file(launch.worktree / "b.txt"), "work in progress\n");
  // The first and the last position are the same only if the branch is not listed twice, so the
  // second preparation added no other worktree for it.
  EXPECT_EQ(repo.git({"worktree", "list", "--porcelain"}).find("zd-7-2-api"),
            repo.git({"worktree", "list", "--porcelain"}).rfind("zd-7-2-api"));
}

// A project whose ".git" is a file, itself a linked worktree, makes its tasks'
// worktrees in the same repository and finds them again.
TEST_F(TaskWorktree, AProjectThatIsALinkedWorktreeMakesAndReusesItsTasksWorktrees) {
  const test::TempDir outside;
  const auto project = outside / "projeto";
  // The project gets a branch of its own because "main" is already checked out in `repo`, and git
  // refuses to check out one branch in two worktrees.
  repo.git({"worktree", "add", "-q", "-b", "projeto", project.string()});
  launch.project = project;
  // The fixture's path lies under the first repository, so it has to be computed again for the new
  // project.
  launch.worktree = task_worktree_path(project, 7, 2);
  const auto first = prepare_task_worktree(launch, project_file(launch));
  ASSERT_TRUE(first) << first.error().texto;
  EXPECT_EQ(in_worktree({"rev-parse", "--abbrev-ref", "HEAD"}), "zd-7-2-api\n");
  // An uncommitted file would be lost if the folder were made anew, so finding it afterwards
  // proves the reuse.
  test::write_file(launch.worktree / "b.txt", "work in progress\n");
  const auto again = prepare_task_worktree(launch, project_file(launch));
  ASSERT_TRUE(again) << again.error().texto;
  EXPECT_EQ(test::read_file(launch.worktree / "b.txt"), "work in progress\n");
}

TEST_F(TaskWorktree, ATrackedMorvikGitignoreIsLeftAlone) {
  repo.write(".morvik/.gitignore", "projeto.json\n!keep\n");
  repo.git({"add", "-f", ".morvik/.gitignore"});
  repo.git({"commit", "-q", "-m", "own ignore file"});
  // The worktree must start from the commit that holds the ignore file. From the old base the file
  // would not be there, and the preparation would write its own.
  launch.base = repo.head();
  ASSERT_TRUE(prepare_task_worktree(launch, project_file(launch)));
  EXPECT_EQ(test::read_file(launch.worktree / kMorvikGitignore), "projeto.json\n!keep\n");
}

TEST_F(TaskWorktree, AVanishedWorktreeIsMadeAgainOnItsExistingBranch) {
  ASSERT_TRUE(prepare_task_worktree(launch, project_file(launch)));
  // An empty commit moves the branch past its base. Without it, a branch made anew at the base
  // would have the same tip and the check below could not tell the difference.
  in_worktree({"commit", "-q", "--allow-empty", "-m", "task work"});
  const std::string tip = in_worktree({"rev-parse", "HEAD"});
  // Deletes only the folder; the repository still has the worktree on record, and the next
  // preparation has to get past that.
  fs::remove_all(launch.worktree);
  const auto again = prepare_task_worktree(launch, project_file(launch));
  ASSERT_TRUE(again) << again.error().texto;
  EXPECT_EQ(in_worktree({"rev-parse", "HEAD"}), tip);
  EXPECT_EQ(in_worktree({"rev-parse", "--abbrev-ref", "HEAD"}), "zd-7-2-api\n");
}

// Morvik's own git merges the dependencies not yet in HEAD before the pane
// starts: the script runs no git, and a merge that stops on its conflicts
// gives the script that ends at once for the agent to resolve them.
TEST_F(TaskWorktree, TheDependenciesNotYetInHeadAreMergedBeforeTheScript) {
  repo.git({"branch", "zd-7-1-db"});
  repo.git({"checkout", "-q", "zd-7-1-db"});
  repo.commit({{"db.txt", "schema\n"}}, "db");
  repo.git({"checkout", "-q", "main"});
  // Points at the base, which HEAD already contains, so there is nothing to merge from it.
  repo.git({"branch", "zd-7-3-old", base});
  launch.dependency_branches = {"zd-7-1-db", "zd-7-3-old"};
  const auto script = prepare_task_worktree(launch, project_file(launch));
  ASSERT_TRUE(script) << script.error().texto;
  EXPECT_EQ(script->text.find("git"), std::string::npos) << script->text;
  EXPECT_EQ(test::read_file(launch.worktree / "db.txt"), "schema\n");
  // HEAD was still at the base, so a plain merge would have fast-forwarded and left "db" as the
  // last subject. This subject shows that a merge commit was made.
  EXPECT_EQ(in_worktree({"log", "-1", "--format=%s"}), "Merge branch 'zd-7-1-db'\n");
  EXPECT_EQ(unmerged_branches(launch.worktree, launch.dependency_branches), std::vector<std::string>{});
  EXPECT_EQ(run_script(*script).exit_code, 5);

  // This branch and the task both rewrite the single line of a.txt, which makes the merge
  // conflict.
  repo.git({"checkout", "-q", "-b", "zd-7-4-a"});
  repo.commit({{"a.txt", "from four\n"}}, "four");
  repo.git({"checkout", "-q", "main"});
  test::write_file(launch.worktree / "a.txt", "from two\n");
  in_worktree({"commit", "-q", "-am", "two"});
  launch.dependency_branches = {"zd-7-1-db", "zd-7-4-a"};
  const auto stopped = prepare_task_worktree(launch, project_file(launch));
  // Stopping on a conflict counts as a successful preparation; only the returned script differs.
  ASSERT_TRUE(stopped) << stopped.error().texto;
  EXPECT_EQ(stopped->text, workspace::build_stopped_in_merge_script().text);
  EXPECT_TRUE(git::merge_in_progress(launch.worktree));
  EXPECT_EQ(run_script(*stopped).exit_code, 98);

  // The conflicted merge from above is still open when this preparation starts. The error must
  // name the branch that does not exist.
  launch.dependency_branches = {"nao-existe"};
  const auto missing = prepare_task_worktree(launch, project_file(launch));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().texto.find("nao-existe"), std::string::npos) << missing.error().texto;
}

TEST_F(TaskWorktree, AMergeLeftOpenIsAbortedWithConflictsElseCommitted) {
  repo.git({"checkout", "-q", "-b", "zd-7-1-db"});
  repo.commit({{"a.txt", "db\n"}}, "db");
  repo.git({"checkout", "-q", "main"});
  ASSERT_TRUE(prepare_task_worktree(launch, project_file(launch)));
  test::write_file(launch.worktree / "a.txt", "task\n");
  in_worktree({"commit", "-q", "-am", "task"});
  const std::string task_tip = in_worktree({"rev-parse", "HEAD"});
  // Run directly because the merge conflicts and exits with a failure, which in_worktree would
  // report.
  test::run_process({test::real_git(), "-C", launch.worktree.string(), "merge", "--no-edit", "zd-7-1-db"});
  // No dependencies are set yet, so this preparation only has the open merge to settle. The
  // unchanged tip below shows that it was aborted.
  ASSERT_TRUE(prepare_task_worktree(launch, project_file(launch)));
  EXPECT_EQ(in_worktree({"rev-parse", "HEAD"}), task_tip);
  EXPECT_FALSE(git::merge_in_progress(launch.worktree));

  launch.dependency_branches = {"zd-7-1-db"};
  test::run_process({test::real_git(), "-C", launch.worktree.string(), "merge", "--no-edit", "zd-7-1-db"});
  test::write_file(launch.worktree / "a.txt", "both\n");
  // Adding the file marks its conflict as resolved, so the same open merge is now committed
  // instead of aborted.
  in_worktree({"add", "a.txt"});
  const auto settled = prepare_task_worktree(launch, project_file(launch));
  ASSERT_TRUE(settled) << settled.error().texto;
  // The subject is the one git wrote when the merge began, so the resolution was committed with
  // its message kept.
  EXPECT_EQ(in_worktree({"log", "-1", "--format=%s"}), "Merge branch 'zd-7-1-db' into zd-7-2-api\n");
  EXPECT_EQ(settled->text.find("zd-7-1-db"), std::string::npos);
}

TEST_F(TaskWorktree, AttachmentsAreCopiedUnderTheirNamesAndCopyEntriesReachTheScript) {
  repo.write("fora/tela.png", "png");
  // "./" names the project folder itself. The missing "fora" at the end shows that it does not
  // bring the whole project along.
  repo.write(".morvik/projeto.json", R"({"copiar": [".env", "./", "config/local"]})");
  // Neither this file nor config/local is committed, so the checkout cannot supply them; they
  // reach the worktree only as copies.
  repo.write(".env", "SEGREDO=1\n");
  repo.write("config/local/x.json", "{}");
  launch.anexos = {(repo.path() / "fora/tela.png").string()};
  const auto script = prepare_task_worktree(launch, project_file(launch));
  ASSERT_TRUE(script) << script.error().texto;
  EXPECT_EQ(test::read_file(task_attachments_folder(repo.path(), 7, 2) / "tela.png"), "png");
  EXPECT_EQ(run_script(*script).exit_code, 5);
  EXPECT_EQ(test::read_file(launch.worktree / ".env"), "SEGREDO=1\n");
  EXPECT_EQ(test::read_file(launch.worktree / "config/local/x.json"), "{}");
  EXPECT_FALSE(fs::exists(launch.worktree / "fora"));

  // The message gives the bare file name, and only its start is compared because the system's
  // reason follows.
  launch.anexos = {(repo.path() / "fora/sumiu.png").string()};
  const auto missing = prepare_task_worktree(launch, project_file(launch));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().texto.starts_with("não foi possível copiar o anexo sumiu.png: "))
      << missing.error().texto;
}

// A task prepared without its setup command or its copies would work without
// its dependencies or its files: each fails the preparation, with why.
TEST_F(TaskWorktree, APreparationStepThatCannotBeMadeFailsWithItsReason) {
  // The message names the full path of the missing file, which differs from run to run.
  const std::string env = (repo.path() / ".env").string();
  const struct {
    const char* name;
    const char* file;
    std::string pt;
    std::string en;
  } cases[] = {
      {"a setup command that is no text", R"({"preparo": ["npm ci"]})",
       R"(preparo inválido em projeto.json: precisa ser um texto, veio ["npm ci"] (ignorado))",
       R"(invalid preparo in projeto.json: must be a text, got ["npm ci"] (ignored))"},
      {"a setup command given twice", R"({"preparo": "make", "preparo": "npm ci"})",
       "preparo aparece mais de uma vez em projeto.json (ignorado)",
       "preparo appears more than once in projeto.json (ignored)"},
      {"copies that are no list", R"({"copiar": ".env"})",
       R"(copiar inválido em projeto.json: precisa ser uma lista de textos, veio ".env" (ignorado))",
       R"(invalid copiar in projeto.json: must be a list of texts, got ".env" (ignored))"},
      {"a copy that is no text", R"({"copiar": ["a.txt", 3]})",
       "copiar: item 2 inválido em projeto.json: precisa ser um texto, veio 3 (ignorado)",
       "copiar: invalid item 2 in projeto.json: must be a text, got 3 (ignored)"},
      {"a file to copy that is not there", R"({"copiar": ["a.txt", ".env"]})",
       "arquivo a copiar não encontrado: " + env, "file to copy not found: " + env},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo.write(".morvik/projeto.json", c.file);
    for (const bool english : {false, true}) {
      // Set before the project file is read, so a text made while reading and one made while
      // preparing both come in this language.
      test::LanguageGuard language(english);
      const auto script = prepare_task_worktree(launch, project_file(launch));
      ASSERT_FALSE(script) << script->text;
      EXPECT_EQ(script.error().texto, english ? c.en : c.pt);
    }
  }
}

TEST_F(TaskWorktree, AProjectOutsideARepositoryIsRefused) {
  test::TempDir plain;
  // The worktree path still points into the fixture's repository, so the refusal can only come
  // from the check of the project folder.
  launch.project = plain.path();
  EXPECT_EQ(prepare_task_worktree(launch, project_file(launch)).error().texto,
            "a pasta do projeto não é um repositório git");
}

}  // namespace
}  // namespace morvik::missoes
