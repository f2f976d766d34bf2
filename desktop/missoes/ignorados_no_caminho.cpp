/*
 * Lists the untracked files, ignored ones included, that stand where merging a branch into HEAD
 * would write. The paths the branch changed come from git diff, and each is checked on disk and
 * against the index.
 */
#include "desktop/missoes/ignorados_no_caminho.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "core/git/branches.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"

namespace morvik::missoes {
namespace {

enum class Kind { absent, folder, other };

Kind kind_of(const std::filesystem::path& path) {
  // lstat doesn't follow links, so a link to a folder is Kind::other and can be reported.
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return Kind::absent;
  return S_ISDIR(info.st_mode) ? Kind::folder : Kind::other;
}

}  // namespace

Resultado<std::vector<std::string>> untracked_files_the_merge_writes(const std::filesystem::path& folder,
                                                                     std::string_view incoming) {
  const std::string branch(incoming);
  if (!git::branch_exists(folder, branch)) return std::vector<std::string>{};
  // Three dots compare the branch with its merge base, leaving out what only HEAD changed. Without
  // rename detection a moved file is listed under both its old and new names.
  const auto written = git::run_git(
      git::git_command(folder, {"diff", "--name-only", "--no-renames", "-z", "HEAD..." + branch, "--"}));
  if (!written) return std::unexpected(written.error());
  const auto listed = git::run_git(git::git_command(folder, {"ls-files", "-z"}));
  if (!listed) return std::unexpected(listed.error());
  const auto tracked_list = git::nul_path_list(*listed);
  const std::set<std::string> tracked(tracked_list.begin(), tracked_list.end());

  // The set sorts the result and reports a file once, even when several incoming paths need a
  // folder in its place.
  std::set<std::string> found;
  for (const auto& path : git::nul_path_list(*written)) {
    // Each folder on the way, then the path itself: an untracked file where
    // the merge needs a folder goes as surely as one in the path's place.
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      // For "a/b/c" this tests "a", then "a/b".
      const auto parent = path.substr(0, slash);
      if (kind_of(folder / parent) == Kind::other && !tracked.contains(parent)) found.insert(parent);
    }
    if (kind_of(folder / path) == Kind::other && !tracked.contains(path)) found.insert(path);
  }
  return std::vector<std::string>(found.begin(), found.end());
}

}  // namespace morvik::missoes
