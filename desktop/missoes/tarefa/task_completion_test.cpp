/*
 * Checks the decision on a pane's exit as a table, then the git functions against a temporary
 * repository. The table needs no repository, while the other tests share a fixture that starts on
 * a task's branch, one step after a known base commit on main. They make changes as an agent
 * would, call the function, and then ask git what was committed and what was left.
 */
#include "desktop/missoes/tarefa/task_completion.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/git_repo.hpp"
#include "tests/support/language.hpp"

namespace morvik::missoes {
namespace {

using maestro::TaskState;
namespace ev = maestro::ev;

// Flattens an outcome into one line so that a table row can hold it as text. The last return
// stands for AcceptanceFinished by elimination, so an alternative added to the variant would read
// as that until it gets its own line.
std::string describe(const PaneExitOutcome& outcome) {
  if (const auto* event = std::get_if<exit_outcome::Event>(&outcome)) {
    if (const auto* failed = std::get_if<ev::preparation_failed>(&event->event)) {
      return "preparation_failed " + std::to_string(failed->tarefa) + ": " + failed->motivo;
    }
    if (const auto* exited = std::get_if<ev::exited_without_result>(&event->event)) {
      return "exited_without_result " + std::to_string(exited->tarefa);
    }
    return "other event";
  }
  if (std::holds_alternative<exit_outcome::Ignore>(outcome)) return "ignore";
  if (std::holds_alternative<exit_outcome::DependencyConflict>(outcome)) return "dependency conflict";
  if (std::holds_alternative<exit_outcome::TakeResult>(outcome)) return "take result";
  return "acceptance finished";
}

// Code 127 appears with and without the marker, and the two rows must read differently: the agent
// missing from PATH, or the setup ending with that code.
TEST(SetupExitEvent, ReadsTheExitCodeByStateMarkerAndResultFile) {
  test::LanguageGuard pt(false);
  const struct {
    TaskState state;
    std::int32_t code;
    bool marker;
    bool result;
    AgentKind agent;
    const char* outcome;
  } cases[] = {
      {TaskState::preparando, 127, true, false, AgentKind::opencode,
       "preparation_failed 4: OpenCode não encontrado no PATH"},
      {TaskState::preparando, 0, true, false, AgentKind::claude, "exited_without_result 4"},
      {TaskState::preparando, 97, false, false, AgentKind::claude, "preparation_failed 4: o comando de preparo falhou"},
      {TaskState::preparando, 98, false, false, AgentKind::claude, "dependency conflict"},
      {TaskState::preparando, 127, false, false, AgentKind::opencode,
       "preparation_failed 4: o preparo saiu com o código 127"},
      {TaskState::preparando, 1, false, true, AgentKind::claude, "preparation_failed 4: o preparo saiu com o código 1"},
      {TaskState::trabalhando, 0, true, true, AgentKind::claude, "take result"},
      {TaskState::esperando_voce, 1, true, false, AgentKind::claude, "exited_without_result 4"},
      {TaskState::testando, 3, true, false, AgentKind::claude, "acceptance finished"},
      {TaskState::em_revisao, 0, true, true, AgentKind::claude, "ignore"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    EXPECT_EQ(describe(setup_exit_event(c.state, 4, c.code, c.marker, c.result, c.agent)), c.outcome);
  }
  // Switches the messages to English for the rest of the test. The negative code shows that the
  // number is passed on as it is.
  test::LanguageGuard en(true);
  EXPECT_EQ(describe(setup_exit_event(TaskState::preparando, 4, -2, false, false, AgentKind::codex)),
            "preparation_failed 4: setup exited with code -2");
}

class TaskCompletion : public ::testing::Test {
 protected:
  // The .env file is tracked from the start, so the tests can tell an excluded path that was
  // modified from one git has never seen.
  TaskCompletion() {
    base = repo.commit({{"a.txt", "base\n"}, {".env", "tracked\n"}});
    repo.git({"checkout", "-q", "-b", "zd-1-4-api"});
  }

  test::LanguageGuard pt{false};
  // Declared before the repository because members are built in order, so the git environment is
  // already in place when the repository is created.
  test::GitEnvironment git_env;
  test::GitRepo repo;
  std::string base;
  // The last entry names a folder, which must keep out the files below it too, such as config/x.
  const std::vector<std::string> excluded = {
      ".morvik/preparo.ok", ".morvik/tarefa.json", ".morvik/aceite.codigo", ".morvik/aceite.saida", ".env", "config"};
};

TEST_F(TaskCompletion, LeftoversAreCommittedExceptTheExcludedPaths) {
  // A commit of the agent's own comes first, so the list must show two: the leftovers in front, as
  // the newest, and this one behind.
  repo.commit({{"a.txt", "agent\n"}}, "agent's own commit");
  repo.write("novo.txt", "left\n");
  repo.write(".morvik/tarefa.json", "{}");
  repo.write(".env", "local change\n");
  repo.write("config/x", "copied\n");
  const auto commits = commit_task_leftovers(repo.path(), 4, base, "zd-1-4-api", excluded);
  ASSERT_TRUE(commits) << commits.error().texto;
  ASSERT_EQ(commits->size(), 2u);
  EXPECT_TRUE(commits->front().ends_with(" zd: alterações restantes da tarefa 4")) << commits->front();
  EXPECT_TRUE(commits->back().ends_with(" agent's own commit"));
  EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "novo.txt\n");
  EXPECT_EQ(repo.git({"show", "HEAD:.env"}), "tracked\n");
  // The blank before the M means .env is changed in the tree but not staged, so the index was left
  // without it.
  EXPECT_EQ(repo.git({"status", "--porcelain", "--untracked-files=all"}),
            " M .env\n?? .morvik/tarefa.json\n?? config/x\n");

  // With nothing new to stage, the second call must return the same list and not fail on an empty
  // commit.
  const auto again = commit_task_leftovers(repo.path(), 4, base, "zd-1-4-api", excluded);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *commits);
}

TEST_F(TaskCompletion, LeftoversLeaveOutWhatTheAcceptanceWroteAndWhatGitIgnores) {
  const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // Written as last changed `seconds` after a fixed past moment, so the order
  // of writes is the test's, not the clock's.
  const auto write_at = [&](const std::string& file, int seconds) {
    repo.write(file, file + "\n");
    std::filesystem::last_write_time(repo.path() / file, start + std::chrono::seconds(seconds));
  };
  // Stages the rename, so a.txt is gone from both tree and index. Passing it to git add would fail
  // as a path that matches nothing, although its removal must still be committed.
  repo.git({"mv", "a.txt", "renomeado.txt"});
  // Ignores logs through the repository's own settings, so no .gitignore shows up among the
  // leftovers.
  repo.write(".git/info/exclude", "*.log\n");
  // The last acceptance run went from 0 to 10 seconds.
  write_at(".morvik/aceite.inicio", 0);
  // The times of these two files mark the run, and both ends count as inside. Files at 5 and 10
  // are taken as written by the acceptance; those at -5 and 20 are leftovers.
  write_at(".morvik/aceite.codigo", 10);
  write_at("antes.txt", -5);
  write_at("__pycache__/x.cpython-311.pyc", 5);
  write_at("b.txt", 10);
  write_at("notas.txt", 20);
  // As a pattern this name would also match b.txt, which has to stay out, so the test fails if
  // paths are not passed literally.
  write_at("?.txt", 20);
  write_at("debug.log", 20);
  std::vector<std::string> own = excluded;
  own.push_back(".morvik/aceite.inicio");

  const auto commits = commit_task_leftovers(repo.path(), 4, base, "zd-1-4-api", own);
  ASSERT_TRUE(commits) << commits.error().texto;
  // Renames are turned off so that the removed a.txt and the new renomeado.txt are listed
  // separately.
  EXPECT_EQ(repo.git({"show", "--no-renames", "--name-only", "--format=", "HEAD"}),
            "?.txt\na.txt\nantes.txt\nnotas.txt\nrenomeado.txt\n");
  // The acceptance's files stay in the tree untracked. The log is missing from this list because
  // git ignores it.
  EXPECT_EQ(repo.git({"status", "--porcelain", "--untracked-files=all"}),
            "?? .morvik/aceite.codigo\n?? .morvik/aceite.inicio\n?? __pycache__/x.cpython-311.pyc\n?? b.txt\n");
}

TEST_F(TaskCompletion, AWorktreeOnAnotherBranchCommitsNothing) {
  repo.git({"checkout", "-q", "main"});
  repo.write("novo.txt", "left\n");
  const auto refused = commit_task_leftovers(repo.path(), 4, base, "zd-1-4-api", excluded);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texto,
            "tarefa 4: o worktree está em \"main\", não em zd-1-4-api; o que sobrou não foi commitado");
  EXPECT_EQ(repo.head(), base);
  // Still untracked, not even staged: the refusal comes before anything is added.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? novo.txt\n");
}

TEST_F(TaskCompletion, PendingMergesAndMergeStateFollowTheRepository) {
  // Both branches change the same line of a.txt from the same base, so merging one into the other
  // must conflict.
  repo.git({"checkout", "-q", "-b", "zd-1-2-db", "main"});
  repo.commit({{"a.txt", "db\n"}}, "db");
  repo.git({"checkout", "-q", "zd-1-4-api"});
  repo.commit({{"a.txt", "api\n"}}, "api");
  // Main is already contained and drops out. The branch "sumido" does not exist, so its comparison
  // fails and it stays pending.
  EXPECT_EQ(pending_merges(repo.path(), {"main", "zd-1-2-db", "sumido"}),
            (std::vector<std::string>{"zd-1-2-db", "sumido"}));
  test::TempDir plain;
  EXPECT_EQ(pending_merges(plain.path(), {"main"}), std::vector<std::string>{"main"});

  EXPECT_FALSE(merge_state(repo.path()));
  EXPECT_FALSE(worktree_has_open_merge(repo.path(), base, true));
  // The merge is meant to stop on the conflict, which git reports as a failure.
  repo.try_git({"merge", "--no-edit", "zd-1-2-db"});
  EXPECT_TRUE(merge_state(repo.path()));
  // The open merge is enough here, with the search for markers turned off.
  EXPECT_TRUE(worktree_has_open_merge(repo.path(), base, false));
  EXPECT_EQ(conflicted_files(repo.path(), base), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(abort_merge_if_any(repo.path()), std::nullopt);
  EXPECT_FALSE(merge_state(repo.path()));
  // A second abort finds no merge and is not an error.
  EXPECT_EQ(abort_merge_if_any(repo.path()), std::nullopt);

  // Markers committed by an agent that gave up on the merge still count.
  repo.commit({{"a.txt", "<<<<<<< HEAD\napi\n=======\ndb\n>>>>>>> zd-1-2-db\n"}}, "broken");
  // No merge is open after the commit, so the answer now depends on whether the markers are
  // searched for.
  EXPECT_FALSE(worktree_has_open_merge(repo.path(), base, false));
  EXPECT_TRUE(worktree_has_open_merge(repo.path(), base, true));
  // Outside a repository the two questions answer with nothing found, while the abort gives its
  // reason.
  EXPECT_TRUE(conflicted_files(plain.path(), base).empty());
  EXPECT_FALSE(worktree_has_open_merge(plain.path(), base, true));
  EXPECT_EQ(abort_merge_if_any(plain.path()), "a pasta do projeto não é um repositório git");
}

}  // namespace
}  // namespace morvik::missoes
