/*
 * Checks the contract between the git operations and the runner: the exact arguments git receives,
 * how its output is decoded, and the error texts in Portuguese and English. The fixture hands each
 * test a repository and the Portuguese texts, and a test switches language midway to see the same
 * failure in the other one. The later tests change what surrounds git, with a configuration that
 * blocks it or a PATH without it, and follow the failure through building a command and then
 * running it. Those two steps are distinct: building may itself start git to list the repository's
 * programs, so a call can be refused before it runs.
 */
#include "core/git/runner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "core/base/idioma.hpp"
#include "core/git/branches.hpp"
#include "core/git/merge.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/test_programas.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

// The language is process-wide, so it is reset both before and after a test: one that ends in
// English would otherwise change the texts that later tests compare.
class GitRunner : public ::testing::Test {
 protected:
  GitRunner() { set_global_language(false); }
  ~GitRunner() override { set_global_language(false); }

  // Declared before the repository, so it is constructed first and destroyed last: the repository
  // lives entirely within it.
  test::GitEnvironment git_env;
  test::GitRepo repo;
};

// The arguments expected from git_command, without the leading "git". core.longpaths comes first
// because with_long_paths inserts it right after argv[0], ahead of the switches base_command
// wrote. A call built by guarded_git_command lacks that pair, which is why check_git_folder spells
// its vector out.
std::vector<std::string> in_folder(const std::filesystem::path& folder, std::vector<std::string> args) {
  std::vector<std::string> argv = {"-c", "core.longpaths=true",  "-c", "safe.bareRepository=explicit",
                                   "-c", "core.fsmonitor=false", "-C", folder.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Each operation, run in order against one repository through a logging git,
// must hand git exactly these argument vectors.
TEST_F(GitRunner, OperationsPassExactlyTheirArguments) {
  test::EnvGuard env;
  // A value inherited from the shell running the tests could reach git, and the loop below expects
  // "-" from the log for each call.
  env.unset("GIT_OPTIONAL_LOCKS");
  // Leaves main checked out with feature one commit ahead, so main..feature is not empty and the
  // merge case has something to merge.
  repo.commit({{"a.txt", "a\n"}, {"src/b.txt", "b\n"}});
  repo.git({"branch", "feature"});
  repo.git({"checkout", "-q", "feature"});
  repo.commit({{"c.txt", "c\n"}});
  repo.git({"checkout", "-q", "main"});
  const auto f = repo.path();
  // Beside the repository, not inside it, and with a space in its name: the path must arrive as
  // one argument, unsplit and unquoted.
  const auto worktree = repo.path().parent_path() / "tarefa 1";

  // The order matters, since the cases share one repository: zd-1-a is created before it is
  // deleted, and the worktree is added before it is removed. Results are discarded because only
  // the arguments count, so a case may name something absent, such as feature-x, which nothing
  // here creates.
  const struct {
    const char* name;
    std::function<void()> run;
    // One vector per git process, in starting order; an empty list asserts that no git was
    // started. Later vectors can depend on earlier answers: untrack_and_commit asks ls-files about
    // a.txt and nada.txt, then passes rm just a.txt, the tracked one.
    std::vector<std::vector<std::string>> calls;
  } cases[] = {
      {"check_git_folder",
       [&] { (void)check_git_folder(f); },
       {{"-c", "safe.bareRepository=explicit", "-c", "core.fsmonitor=false", "-C", f.string(), "rev-parse",
         "--git-dir"}}},
      {"has_commits", [&] { (void)has_commits(f); }, {in_folder(f, {"rev-parse", "--verify", "HEAD"})}},
      {"rev_parse_commit",
       [&] { (void)rev_parse_commit(f, "main"); },
       {in_folder(f, {"rev-parse", "--verify", "--end-of-options", "main^{commit}"})}},
      {"head_commit_and_branch",
       [&] { (void)head_commit_and_branch(f); },
       {in_folder(f, {"rev-parse", "HEAD"}), in_folder(f, {"rev-parse", "--abbrev-ref", "HEAD"})}},
      {"branch_exists",
       [&] { (void)branch_exists(f, "feature"); },
       {in_folder(f, {"rev-parse", "--verify", "--quiet", "refs/heads/feature"})}},
      {"merge_in_progress",
       [&] { (void)merge_in_progress(f); },
       {in_folder(f, {"rev-parse", "-q", "--verify", "MERGE_HEAD"})}},
      {"is_ancestor",
       [&] { (void)is_ancestor(f, "main", "feature"); },
       {in_folder(f, {"merge-base", "--is-ancestor", "--end-of-options", "main", "feature"})}},
      {"valid_branch_name with a leading hyphen asks no git", [&] { (void)valid_branch_name(f, "-x"); }, {}},
      {"valid_branch_name",
       [&] { (void)valid_branch_name(f, "zd-1-a"); },
       {in_folder(f, {"check-ref-format", "--branch", "zd-1-a"})}},
      {"create_branch",
       [&] { (void)create_branch(f, "zd-1-a", "main"); },
       {in_folder(f, {"branch", "--end-of-options", "zd-1-a", "main"})}},
      {"delete_branch",
       [&] { (void)delete_branch(f, "zd-1-a", false); },
       {in_folder(f, {"branch", "-d", "--end-of-options", "zd-1-a"})}},
      {"delete_branch forced",
       [&] { (void)delete_branch(f, "feature-x", true); },
       {in_folder(f, {"branch", "-D", "--end-of-options", "feature-x"})}},
      {"local_branches",
       [&] { (void)local_branches(f, "zd-"); },
       {in_folder(f, {"for-each-ref", "--format=%(refname)", "refs/heads/"})}},
      {"add_worktree",
       [&] { (void)add_worktree(f, worktree, "zd-1-b", "main"); },
       {in_folder(f, {"worktree", "add", "-b", "zd-1-b", "--end-of-options", worktree.string(), "main"})}},
      {"remove_worktree",
       [&] { (void)remove_worktree(f, worktree, false); },
       {in_folder(f, {"worktree", "remove", worktree.string()})}},
      {"remove_worktree forced",
       [&] { (void)remove_worktree(f, worktree, true); },
       {in_folder(f, {"worktree", "remove", "--force", worktree.string()})}},
      {"prune_worktrees", [&] { (void)prune_worktrees(f); }, {in_folder(f, {"worktree", "prune"})}},
      {"status_porcelain",
       [&] { (void)status_porcelain(f); },
       {in_folder(f, {"status", "--porcelain", "--untracked-files=all"})}},
      {"has_outside_changes",
       [&] { (void)has_outside_changes(f, ""); },
       {in_folder(f, {"status", "--porcelain", "--untracked-files=all"})}},
      {"changed_paths",
       [&] { (void)changed_paths(f, "feature"); },
       {in_folder(f, {"diff", "--no-ext-diff", "--no-textconv", "--name-only", "-z", "--end-of-options", "feature"})}},
      {"unmerged_paths",
       [&] { (void)unmerged_paths(f); },
       {in_folder(f, {"diff", "--no-ext-diff", "--no-textconv", "--name-only", "-z", "--diff-filter=U"})}},
      {"log_commits",
       [&] { (void)log_commits(f, "main", "feature"); },
       {in_folder(f, {"log", "--pretty=format:%h %s", "--end-of-options", "main..feature"})}},
      {"files_with_conflict_markers of nothing asks no git", [&] { (void)files_with_conflict_markers(f, {}); }, {}},
      {"files_with_conflict_markers",
       [&] {
         (void)files_with_conflict_markers(f, {"a.txt", "src/b.txt"});
       },
       {in_folder(f, {"grep", "-l", "-z", "-I", "-E", "-e", "^(<<<<<<<|>>>>>>>)( |$)", "--", "a.txt", "src/b.txt"})}},
      {"abort_merge", [&] { (void)abort_merge(f); }, {in_folder(f, {"merge", "--abort"})}},
      {"merge_no_ff",
       [&] { (void)merge_no_ff(f, "feature", "junta feature"); },
       {in_folder(f, {"write-tree"}), in_folder(f, {"rev-parse", "HEAD^{tree}"}),
        in_folder(f, {"rev-parse", "-q", "--verify", "MERGE_HEAD"}),
        in_folder(f, {"merge", "--no-ff", "--no-edit", "-m", "junta feature", "--end-of-options", "feature"}),
        in_folder(f, {"rev-parse", "--verify", "--end-of-options", "HEAD^{commit}"})}},
      {"commit_merge without a merge",
       [&] { (void)commit_merge(f); },
       {in_folder(f, {"diff", "--no-ext-diff", "--no-textconv", "--name-only", "-z", "--diff-filter=U"}),
        in_folder(f, {"rev-parse", "-q", "--verify", "MERGE_HEAD"})}},
      {"untrack_and_commit",
       [&] {
         (void)untrack_and_commit(f, {"a.txt", "nada.txt"}, "tira a");
       },
       {in_folder(f, {"ls-files", "-z", "--", "a.txt", "nada.txt"}),
        in_folder(f, {"rm", "--cached", "-q", "--", "a.txt"}), in_folder(f, {"commit", "-q", "-m", "tira a"}),
        in_folder(f, {"rev-parse", "--verify", "--end-of-options", "HEAD^{commit}"})}},
      {"untrack_conflicted without unmerged paths",
       [&] { (void)untrack_conflicted(f, {"a.txt"}); },
       {in_folder(f, {"diff", "--no-ext-diff", "--no-textconv", "--name-only", "-z", "--diff-filter=U"})}},
      {"tracked_files_summary", [&] { (void)tracked_files_summary(f, 200); }, {in_folder(f, {"ls-files"})}},
  };
  test::FakeGitLog log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the calls of the previous case, so the comparison covers one operation while the
    // repository keeps its changes.
    log.clear();
    c.run();
    std::vector<std::vector<std::string>> seen;
    for (const auto& call : log.calls()) {
      EXPECT_EQ(call.optional_locks, "-");
      seen.push_back(call.args);
    }
    // Comparing whole lists also catches an extra, missing or reordered call, and a mismatch does
    // not stop the remaining cases.
    EXPECT_EQ(seen, c.calls);
  }
}

TEST_F(GitRunner, OutputIsLossyAndUntrimmedErrorsNameTheOperationsArguments) {
  // The byte 0xff is not valid UTF-8, and the outer spaces and blank line would vanish if the
  // output were trimmed. The space after \xff also ends the hex escape, which would otherwise take
  // in the "f" of "fim".
  repo.commit({{"data.txt", "  olá \xff fim  \n\n"}});
  const auto shown = run_git(git_command(repo.path(), {"show", "HEAD:data.txt"}));
  ASSERT_TRUE(shown.has_value());
  // The invalid byte becomes U+FFFD, three bytes in UTF-8, and everything around it stays as it
  // was.
  EXPECT_EQ(*shown, "  olá \xEF\xBF\xBD fim  \n\n");

  const auto failed = run_git(git_command(repo.path(), {"rev-parse", "--verify", "nada^{commit}"}));
  ASSERT_FALSE(failed.has_value());
  // The message shows the operation's own arguments, without the -c and -C switches from argv, and
  // git's stderr loses its final newline.
  EXPECT_EQ(failed.error().texto, "git rev-parse --verify nada^{commit} falhou: fatal: Needed a single revision");

  set_global_language(true);
  // On a non-zero exit git_run words the failure as run_git does. Only the runner's own part is
  // translated; git's words pass through.
  const auto english = git_run(repo.path(), {"rev-parse", "--verify", "nada^{commit}"});
  ASSERT_FALSE(english.has_value());
  EXPECT_EQ(english.error().texto, "git rev-parse --verify nada^{commit} failed: fatal: Needed a single revision");
}

TEST_F(GitRunner, OutsideARepository) {
  const test::TempDir plain;
  const auto checked = check_git_folder(plain.path());
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().texto, plain.path().string() + " não é um repositório git");
  EXPECT_EQ(ensure_project_repository(plain.path()).error().texto, "a pasta do projeto não é um repositório git");
  EXPECT_EQ(
      check_repository_ready(plain.path()),
      (RepositoryReadiness{false, "a pasta do projeto não é um repositório git",
                           "Rode git init na pasta do projeto e faça um primeiro commit; depois tente de novo."}));
  // These answer yes or no, so a folder that is no repository reads as a plain no, not as an
  // error.
  EXPECT_FALSE(has_commits(plain.path()));
  EXPECT_FALSE(branch_exists(plain.path(), "main"));
  EXPECT_FALSE(merge_in_progress(plain.path()));
  const auto status = status_porcelain(plain.path());
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().texto.starts_with(
      "git status --porcelain --untracked-files=all falhou: fatal: not a git repository"))
      << status.error().texto;

  set_global_language(true);
  EXPECT_EQ(check_git_folder(plain.path()).error().texto, plain.path().string() + " is not a git repository");
  EXPECT_EQ(ensure_project_repository(plain.path()).error().texto, "the project folder is not a git repository");
}

// An include that is a FIFO keeps git waiting on it forever: the call ends
// at its bound and says so, naming the operation.
TEST_F(GitRunner, AGitPastItsBoundFailsSayingWhy) {
  // Built before the FIFO is configured, because building a commit call already asks git for the
  // repository's programs. "commit" is not among the reading commands, so it gets the longer
  // bound.
  EXPECT_EQ(git_command(repo.path(), {"commit", "-q", "-m", "x"}).prazo, kPrazoDeTrabalho);
  const auto fifo = repo.path() / ".git" / "inc";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // git resolves a relative include.path against the folder of the config file naming it, here
  // .git, so "inc" is the FIFO. Opening it to read blocks until a writer appears.
  repo.git({"config", "include.path", "inc"});
  // rev-parse skips the listing, so building this call does not block and the wait happens in
  // run_git, under the bound set below.
  GitCommand command = guarded_git_command(repo.path(), {"rev-parse", "--git-dir"});
  EXPECT_EQ(command.prazo, kPrazoDeLeitura);
  // Keeps the test short. The message casts the bound to whole seconds, truncating, so 300 ms is
  // shown as "0 s".
  command.prazo = std::chrono::milliseconds(300);
  const auto output = run_git(command);
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().tipo, Erro::Tipo::cortado);
  EXPECT_TRUE(output.error().texto.starts_with("git rev-parse --git-dir não terminou em 0 s e foi parado"))
      << output.error().texto;
}

TEST_F(GitRunner, WithoutGitOnPath) {
  repo.commit({{"a.txt", "a\n"}});
  const test::TempDir empty;
  test::EnvGuard env;
  env.set("PATH", empty.path().string());
  // Taken from the system category, as the wording of ENOENT differs between platforms.
  const std::string system_text = std::error_code(ENOENT, std::system_category()).message();

  EXPECT_EQ(check_git_folder(repo.path()).error().texto, "não foi possível executar o git: " + system_text);
  // The refused listing already carries the prefix, and launch_git does not wrap a refusal again,
  // so it appears once, as it does for a rev-parse, which has no listing.
  EXPECT_EQ(status_porcelain(repo.path()).error().texto, "não foi possível executar o git: " + system_text);
  EXPECT_EQ(merge_no_ff(repo.path(), "main", "m").error().texto, "não foi possível executar o git: " + system_text);
  // git_run strips the prefix from the refusal, leaving the system's message alone.
  EXPECT_EQ(git_run(repo.path(), {"status"}).error().texto, system_text);
  EXPECT_FALSE(has_commits(repo.path()));
  EXPECT_FALSE(branch_exists(repo.path(), "main"));
  EXPECT_FALSE(merge_in_progress(repo.path()));
  EXPECT_FALSE(valid_branch_name(repo.path(), "main"));
  set_global_language(true);
  EXPECT_EQ(status_porcelain(repo.path()).error().texto, "could not run git: " + system_text);
}

// A call made while git could not start has no listing to hold the
// repository's programs by: it is refused, and not run bare once git is
// back; the next call lists afresh and runs held.
TEST_F(GitRunner, ACallWhoseListingCouldNotStartIsRefused) {
  const test::MarkingPrograms programs;
  repo.commit({{".gitattributes", "*.txt filter=x\n"}, {"a.txt", "um\n"}});
  // Configured after the commit, so that storing a.txt there does not start the program; the edit
  // that follows gives diff a changed file the filter applies to.
  repo.git({"config", "filter.x.clean", programs.make("clean", "cat")});
  repo.write("a.txt", "dois\n");
  const test::TempDir empty;
  std::optional<GitCommand> made;
  {
    // The PATH change is confined to this block: the command is made without git and run after the
    // guard is gone.
    test::EnvGuard env;
    env.set("PATH", empty.path().string());
    made = git_command(repo.path(), diff_args({}));
  }
  const std::string system_text = std::error_code(ENOENT, std::system_category()).message();
  // run_bounded looks at the stored refusal before starting anything, so having git back on the
  // PATH does not revive this command.
  const auto refused = run_git(*made);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texto, "não foi possível executar o git: " + system_text);
  EXPECT_EQ(programs.ran(), std::vector<std::string>{});

  const auto diff = run_git(git_command(repo.path(), diff_args({})));
  ASSERT_TRUE(diff) << diff.error().texto;
  EXPECT_NE(diff->find("+dois"), std::string::npos) << *diff;
  // The driver is cat, which leaves text unchanged, so the diff would look the same had it run;
  // the empty list is what shows it was held back.
  EXPECT_EQ(programs.ran(), std::vector<std::string>{});
}

}  // namespace
}  // namespace morvik::git
