#include "desktop/missoes/git/ignorados_no_caminho.hpp"

#include <algorithm>
#include <set>

#include "core/base/pasta_guardada.hpp"
#include "core/git/branches.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"

namespace morvik::missoes {
namespace {

enum class Kind { absent, folder, other };

Kind kind_of(const PastaGuardada& folder, const std::string& path) {
  const auto found = folder.entrada(path);
  // A link on the way is not a folder git could write into.
  if (!found) return Kind::other;
  if (!*found) return Kind::absent;
  return (*found)->tipo == TipoDeEntrada::pasta ? Kind::folder : Kind::other;
}

// The untracked and ignored files under a folder the merge would replace by
// a file: git removes them with the folder.
Resultado<std::vector<std::string>> untracked_under(const std::filesystem::path& folder, const std::string& path) {
  const auto listed =
      git::run_git(git::git_command(folder, {"ls-files", "-z", "--others", "--directory", "--", path + "/"}));
  if (!listed) return std::unexpected(listed.error());
  return git::nul_path_list(*listed);
}

}  // namespace

Resultado<std::vector<std::string>> untracked_files_the_merge_writes(const estado::WorktreeGuardado& worktree,
                                                                     std::string_view incoming) {
  const auto& folder = worktree.caminho();
  const auto& guarded = worktree.pasta();
  const std::string branch(incoming);
  if (!git::branch_exists(folder, branch)) return std::vector<std::string>{};
  const auto written = git::run_git(git::git_command(
      folder, git::diff_args({"--name-only", "--no-renames", "-z", "HEAD..." + git::branch_ref(branch), "--"})));
  if (!written) return std::unexpected(written.error());
  const auto listed = git::run_git(git::git_command(folder, {"ls-files", "-z"}));
  if (!listed) return std::unexpected(listed.error());
  const auto tracked_list = git::nul_path_list(*listed);
  const std::set<std::string> tracked(tracked_list.begin(), tracked_list.end());

  std::set<std::string> found;
  for (const auto& path : git::nul_path_list(*written)) {
    // Each folder on the way, then the path itself: an untracked file where
    // the merge needs a folder goes as surely as one in the path's place.
    bool under_a_file = false;
    for (auto slash = path.find('/'); slash != std::string::npos && !under_a_file; slash = path.find('/', slash + 1)) {
      const auto parent = path.substr(0, slash);
      if (kind_of(guarded, parent) != Kind::other) continue;
      if (!tracked.contains(parent)) found.insert(parent);
      under_a_file = true;
    }
    if (under_a_file) continue;
    switch (kind_of(guarded, path)) {
      case Kind::absent: break;
      case Kind::other:
        if (!tracked.contains(path)) found.insert(path);
        break;
      case Kind::folder: {
        const auto inside = untracked_under(folder, path);
        if (!inside) return std::unexpected(inside.error());
        found.insert(inside->begin(), inside->end());
        break;
      }
    }
  }
  return std::vector<std::string>(found.begin(), found.end());
}

}  // namespace morvik::missoes
