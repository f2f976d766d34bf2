// A folder copied with its .git (cp -r, an archive, a shared drive) brings
// the programs its own configuration names. Whatever git call Morvik makes
// in it, none of them starts until the user's answer allows them.
#include "core/git/retencao.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "core/git/programas_configurados.hpp"
#include "core/git/resumo.hpp"
#include "core/git/runner.hpp"
#include "core/git/test_programas.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

struct CopiedRepository : ::testing::Test {
  CopiedRepository() {
    repo.commit({{".gitattributes", "*.txt filter=a=b\n"}, {"a.txt", "um\n"}});
    repo.git({"branch", "zd-1-a"});
    inner.commit({{".gitattributes", "*.txt filter=dentro\n"}, {"b.txt", "dois\n"}});
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path().string(), "sub"});
    repo.git({"commit", "-q", "-m", "submodule"});
    in_submodule({"config", "filter.dentro.clean", marking("sub-clean", "cat")});
    repo.git({"config", "filter.a=b.clean", marking("clean", "cat")});
    repo.git({"config", "filter.a=b.smudge", marking("smudge", "cat")});
    repo.git({"config", "commit.gpgSign", "true"});
    repo.git({"config", "gpg.format", "ssh"});
    repo.git({"config", "gpg.ssh.defaultKeyCommand", marking("key", "exit 1")});
    for (const char* hook : {"reference-transaction", "post-checkout", "pre-commit", "post-commit"}) {
      fs::copy_file(marking(hook, ""), repo / ".git/hooks" / hook);
    }
    // cp -r leaves every file's status stale in the index, so git reads each
    // one again through its filter.
    EXPECT_EQ(test::run_process({"/bin/cp", "-r", repo.path().string(), copy.string()}).exit_code, 0);
  }

  void in_submodule(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {test::real_git(), "-C", (repo / "sub").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(test::run_process(argv).exit_code, 0);
  }

  std::string marking(const std::string& name, std::string_view then) const { return programs.make(name, then); }
  std::vector<std::string> ran() const { return programs.ran(); }

  test::GitEnvironment git_env;
  test::GitRepo repo;
  test::GitRepo inner;
  test::MarkingPrograms programs;
  test::TempDir dir;
  fs::path copy = dir / "copia";
};

const struct Call {
  const char* name;
  std::function<void(const fs::path&)> run;
} kCalls[] = {
    {"status", [](const fs::path& f) { (void)git_status_summary(f); }},
    {"diff", [](const fs::path& f) { (void)run_git(git_command(f, diff_args({"HEAD"}))); }},
    {"cat-file --filters",
     [](const fs::path& f) {
       (void)run_git(git_command(f, {"cat-file", "--filters", "HEAD:a.txt"}));
     }},
    {"branch -D",
     [](const fs::path& f) {
       (void)run_git_for_effect(f, {"branch", "-D", "zd-1-a"});
     }},
    {"update-ref",
     [](const fs::path& f) {
       (void)run_git_for_effect(f, {"update-ref", "refs/heads/zd-2-a", "HEAD"});
     }},
    {"commit",
     [](const fs::path& f) {
       (void)run_git_for_effect(f, {"commit", "-q", "--allow-empty", "-m", "x"});
     }},
    {"worktree add",
     [](const fs::path& f) {
       (void)run_git_for_effect(f, {"worktree", "add", "-q", (f / ".morvik/worktrees/1/a").string(), "HEAD"});
     }},
};

TEST_F(CopiedRepository, NoGitCallStartsItsProgramsUntilTheyAreAllowed) {
  for (const Call& call : kCalls) {
    SCOPED_TRACE(call.name);
    call.run(copy);
    EXPECT_EQ(ran(), std::vector<std::string>{});
  }
  // Held, the branch git was told to delete is deleted all the same: only
  // the programs wait.
  EXPECT_EQ(test::run_process({test::real_git(), "-C", copy.string(), "rev-parse", "--verify", "zd-2-a"}).exit_code, 0)
      << "update-ref ran";
}

TEST_F(CopiedRepository, TheProjectsAnswerCoversItsWorktreesAndAChangeHoldsThemAgain) {
  const auto listed = programas_configurados(copy);
  ASSERT_TRUE(listed) << listed.error().texto;
  test::answer_programs(copy, [shown = linhas_dos_programas(*listed)](const std::vector<std::string>& linhas) {
    return linhas == shown;
  });
  ASSERT_TRUE(git_status_summary(copy));
  EXPECT_EQ(ran(), (std::vector<std::string>{"clean", "sub-clean"}));
  ASSERT_TRUE(run_git_for_effect(copy, {"worktree", "add", "-q", (copy / ".morvik/worktrees/1/a").string(), "HEAD"}));
  EXPECT_EQ(ran(),
            (std::vector<std::string>{"clean", "post-checkout", "reference-transaction", "smudge", "sub-clean"}));

  // A hook the user was not shown is held, and so is everything else.
  fs::copy_file(marking("post-merge", ""), copy / ".git/hooks/post-merge");
  programs.forget();
  // A commit that reads a file through the held filter, as one written in
  // the index's own second is, stops as the hold's own refusal.
  const auto committed =
      run_git_for_effect(copy / ".morvik/worktrees/1/a", {"commit", "-q", "--allow-empty", "-m", "x"});
  if (!committed) {
    EXPECT_EQ(committed.error().tipo, Erro::Tipo::recusado) << committed.error().texto;
  }
  EXPECT_EQ(ran(), std::vector<std::string>{});
  test::answer_programs(copy, {});
}

TEST(HeldPrograms, ASwitchReachesAFilterWhoseNameHoldsAnEqualsSign) {
  const auto env = sem_programas_configurados({{.chave = "filter.a=b.clean", .valor = "./x"}});
  const auto has = [&](const std::string& key, const std::string& value) {
    for (std::size_t i = 0; i + 1 < env.size(); ++i) {
      if (env[i].second == key && env[i + 1].second == value && env[i].first.starts_with("GIT_CONFIG_KEY_"))
        return true;
    }
    return false;
  };
  EXPECT_TRUE(has("filter.a=b.clean", ""));
  EXPECT_TRUE(has("core.hooksPath", "/dev/null"));
  EXPECT_TRUE(has("commit.gpgSign", "false"));
  EXPECT_EQ(sem_programas_configurados({}), EnvOverrides{});
}

// Every git process the runner starts, counted while a test looks.
std::atomic<int> started{0};
void count_start(const std::vector<std::string>&) { ++started; }

// The status summary asks git four things; reading the listing again costs
// more processes, which only a change to what it read may cause.
TEST(HeldPrograms, TheListingIsReadAgainOnlyWhenWhatItReadChanged) {
  test::GitEnvironment git_env;
  test::GitRepo repo;
  const test::MarkingPrograms programs;
  repo.commit({{"a.txt", "um\n"}});
  repo.git({"config", "filter.m.clean", programs.make("clean", "cat")});
  test::write_file(repo / ".git/extra", "[user]\n\tname = x\n");
  repo.git({"config", "include.path", "extra"});
  ASSERT_TRUE(git_status_summary(repo.path()));
  const auto summary_processes = [&] {
    started = 0;
    set_before_run(count_start);
    EXPECT_TRUE(git_status_summary(repo.path()));
    set_before_run(nullptr);
    return started.load();
  };
  const struct {
    const char* name;
    std::function<void()> change;
    bool read_again;
  } cases[] = {
      {"nothing changed", [] {}, false},
      {"the config file",
       [&] {
         repo.git({"config", "user.email", "y@x"});
       },
       true},
      {"an included file", [&] { test::write_file(repo / ".git/extra", "[user]\n\tname = yy\n"); }, true},
      {"a hook added", [&] { fs::copy_file(programs.make("hook"), repo / ".git/hooks/pre-commit"); }, true},
      {"the index",
       [&] {
         repo.commit({{"b.txt", "dois\n"}});
       },
       true},
      {"nothing again", [] {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    if (c.read_again) {
      EXPECT_GT(summary_processes(), 4);
    } else {
      EXPECT_EQ(summary_processes(), 4);
    }
  }
  EXPECT_EQ(summary_processes(), 4);
}

}  // namespace
}  // namespace morvik::git
