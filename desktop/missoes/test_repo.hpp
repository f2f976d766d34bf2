#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/base/idioma.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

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

// Every file under a folder (outside ".git") by relative path: its sha256,
// with a symlink's target and the execute bit beside it.
inline std::map<std::string, std::string> file_hashes(const std::filesystem::path& root) {
  std::map<std::string, std::string> hashes;
  std::vector<std::string> regular;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
    if (it->path().filename() == ".git") {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    const auto relative = std::filesystem::relative(it->path(), root).string();
    if (it->is_symlink()) {
      hashes[relative] = "link " + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      regular.push_back(relative);
    }
  }
  for (const auto& relative : regular) {
    const auto sum = morvik::test::run_process({"/usr/bin/sha256sum", "--", (root / relative).string()});
    EXPECT_EQ(sum.exit_code, 0) << sum.err;
    struct stat info {};
    ::stat((root / relative).c_str(), &info);
    hashes[relative] = sum.out.substr(0, 64) + ((info.st_mode & S_IXUSR) ? " x" : "");
  }
  return hashes;
}

// Every commit reachable from any ref of the repository.
inline std::set<std::string> reachable_commits(const std::filesystem::path& repository) {
  std::set<std::string> commits;
  std::istringstream lines(git_in(repository, {"rev-list", "--all"}));
  for (std::string line; std::getline(lines, line);) commits.insert(line);
  return commits;
}

// Every commit reachable before must stay reachable.
inline void expect_no_commit_lost(const std::filesystem::path& repository, const std::set<std::string>& before) {
  const auto after = reachable_commits(repository);
  for (const auto& commit : before) EXPECT_TRUE(after.contains(commit)) << "lost commit " << commit;
}

inline void expect_same_files(const std::map<std::string, std::string>& before, const std::filesystem::path& root) {
  const auto after = file_hashes(root);
  for (const auto& [path, hash] : before) {
    const auto found = after.find(path);
    ASSERT_NE(found, after.end()) << "lost file " << path;
    EXPECT_EQ(found->second, hash) << "changed file " << path;
  }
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
