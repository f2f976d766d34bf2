#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::test {

// The real git on PATH, found once.
const std::string& real_git();

// Keeps the user's and the system's git configuration out of a test, and
// names an author, so every repository behaves the same on every machine.
class GitEnvironment {
 public:
  GitEnvironment();

 private:
  EnvGuard env_;
};

// A repository in a temp folder, on branch "main", with helpers to shape it.
// Every git call the helpers make must succeed, or the test fails.
class GitRepo {
 public:
  // A fresh repository with no commit.
  GitRepo();
  // A clone of `origin`, tracking it.
  explicit GitRepo(const GitRepo& origin, std::string_view clone_name);

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Runs git in the repository; fails the test on a non-zero exit.
  std::string git(const std::vector<std::string>& args) const;
  // Runs git in the repository and returns whatever happened.
  RunResult try_git(const std::vector<std::string>& args) const;

  void write(std::string_view relative, std::string_view content) const;
  // Writes the files given as (path, content), adds everything and commits;
  // returns the new commit id.
  std::string commit(const std::vector<std::pair<std::string, std::string>>& files,
                     std::string_view message = "change") const;
  std::string head() const;

 private:
  TempDir dir_;
  std::filesystem::path path_;
};

// Stops the next merge commit in `folder` (a repository or a worktree of one)
// half-way: a pre-merge-commit hook runs `body` through /bin/sh once, after
// git has staged the merge's result and before it commits, then removes
// itself. `kill -9 $PPID` in `body` kills that git there.
void hook_next_merge_commit(const std::filesystem::path& folder, std::string_view body);

struct FakeGitCall {
  std::string optional_locks;  // GIT_OPTIONAL_LOCKS as git saw it, "-" when unset
  std::vector<std::string> args;

  bool operator==(const FakeGitCall&) const = default;
};

// Puts tests/fakes/git first on PATH for one scope: every git call is logged,
// then run by the real git.
class FakeGitLog {
 public:
  FakeGitLog();

  std::vector<FakeGitCall> calls() const;
  void clear() const;

 private:
  TempDir dir_;
  EnvGuard env_;
};

// Puts tests/fakes/git first on PATH for one scope, with a fault on the git
// calls whose own arguments begin with `step` (for example "merge --no-ff"):
// a script that runs first in git's folder, a death by SIGKILL before git
// runs, or both.
class GitFault {
 public:
  explicit GitFault(const std::string& step);

  // `body` runs through /bin/sh; its own git calls never fire the fault.
  GitFault& before(std::string_view body);
  GitFault& die();
  // Fires at the first matching call only.
  GitFault& once();
  // Whether the fault fired (only for a fault made `once`).
  bool fired() const;

 private:
  TempDir dir_;
  EnvGuard env_;
};

}  // namespace morvik::test
