#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/idioma.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes::test {

using Files = std::vector<std::pair<std::string, std::string>>;

// Runs git in any folder; fails the test on a non-zero exit.
inline std::string git_in(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {morvik::test::real_git(), "-C", folder.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto result = morvik::test::run_process(argv);
  if (result.exit_code != 0) ADD_FAILURE() << "git " << args.front() << " failed: " << result.err;
  return result.out;
}

inline std::string commit_in(const std::filesystem::path& folder, const Files& files,
                             const std::string& message = "change") {
  std::vector<std::string> add = {"add", "--force", "--"};
  for (const auto& [name, content] : files) {
    morvik::test::write_file(folder / name, content);
    add.push_back(name);
  }
  if (!files.empty()) git_in(folder, add);
  git_in(folder, {"commit", "-q", "--allow-empty", "-m", message});
  std::string head = git_in(folder, {"rev-parse", "HEAD"});
  head.pop_back();
  return head;
}

// A project repository on "main" with one commit, in Portuguese.
class MissionRepo : public ::testing::Test {
 public:
  MissionRepo() {
    set_global_language(false);
    base = repo.commit({{"a.txt", "base\n"}, {"b.txt", "base\n"}, {".gitignore", ".morvik/worktrees/\n"}});
  }

  std::filesystem::path worktrees(std::int64_t mission) const {
    return repo.path() / ".morvik" / "worktrees" / std::to_string(mission);
  }

  // A task branch "zd-<m>-<t>-<slug>" from `from` in its own worktree, with
  // `files` committed on it; returns the branch.
  std::string task_branch(std::int64_t mission, int task, const std::string& slug, const Files& files,
                          const std::string& from = "main") {
    const auto branch = "zd-" + std::to_string(mission) + "-" + std::to_string(task) + "-" + slug;
    const auto folder = worktrees(mission) / std::to_string(task);
    repo.git({"worktree", "add", "-q", "-b", branch, folder.string(), from});
    commit_in(folder, files, "tarefa " + std::to_string(task));
    return branch;
  }

  morvik::test::GitEnvironment git_env;
  morvik::test::GitRepo repo;
  std::string base;
};

}  // namespace morvik::missoes::test
