#include "core/git/branches.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/base/pasta_guardada.hpp"
#include "core/git/pastas.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"

namespace morvik::git {
std::string branch_ref(std::string_view name) { return "refs/heads/" + std::string(name); }

bool branch_exists(const std::filesystem::path& folder, std::string_view name) {
  return git_succeeds(folder, {"rev-parse", "--verify", "--quiet", branch_ref(name)});
}

bool valid_branch_name(const std::filesystem::path& folder, std::string_view name) {
  if (name.starts_with('-')) return false;
  return git_succeeds(folder, {"check-ref-format", "--branch", std::string(name)});
}

Resultado<void> create_branch(const std::filesystem::path& folder, std::string_view name,
                              std::string_view start_point) {
  return run_git_for_effect(folder, {"branch", kEndOfOptions, std::string(name), std::string(start_point)});
}

Resultado<void> delete_branch(const std::filesystem::path& folder, std::string_view name, bool force) {
  return run_git_for_effect(folder, {"branch", force ? "-D" : "-d", kEndOfOptions, std::string(name)});
}

Resultado<std::vector<std::string>> local_branches(const std::filesystem::path& folder, std::string_view prefix) {
  const auto output = run_git(git_command(folder, {"for-each-ref", "--format=%(refname)", "refs/heads/"}));
  if (!output) return std::unexpected(output.error());
  constexpr std::string_view heads = "refs/heads/";
  std::vector<std::string> names;
  for (const auto& line : output_lines(*output)) {
    if (!line.starts_with(heads)) continue;
    std::string name = line.substr(heads.size());
    if (name.starts_with(prefix)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// git changes a repository's list of worktrees without a lock of its own: an
// add that lists the worktrees while another add is half done fails ("failed
// to read .git/worktrees/<n>/commondir"), and a prune may take the half-made
// one for stale, and a list read then fails the same way. Tasks start side by
// side, so each repository's worktree changes and lists go one at a time. The
// lock is keyed by the repository's common git folder, where that list lives:
// callers name one repository through different spellings (the project as the
// user opened it, or its canonical path), and through each of its worktrees
// when two of them are open as projects.
std::unique_lock<std::mutex> lock_worktrees_of(const std::filesystem::path& folder) {
  static std::mutex guard;
  static std::map<std::filesystem::path, std::mutex> locks;
  std::filesystem::path key;
  if (auto opened = PastaGuardada::abrir(folder)) {
    if (auto folders = read_git_folders(*opened)) key = folders->common.raiz();
  }
  if (key.empty()) {
    std::error_code error;
    key = std::filesystem::weakly_canonical(folder, error);
    if (error) key = folder.lexically_normal();
  }
  std::mutex* lock = nullptr;
  {
    const std::scoped_lock found(guard);
    lock = &locks[key];
  }
  return std::unique_lock(*lock);
}

Resultado<void> for_effect(const GitCommand& command) {
  const auto output = run_git(command);
  if (!output) return std::unexpected(output.error());
  return {};
}

// Whether `path` names a place beneath `root` as the guarded folder was
// named, or as it was made canonical.
bool beneath(const PastaGuardada& root, const std::filesystem::path& given, const std::filesystem::path& path) {
  for (const auto& base : {root.raiz(), std::filesystem::absolute(given).lexically_normal()}) {
    const auto relative = path.lexically_normal().lexically_relative(base);
    if (!relative.empty() && *relative.begin() != ".." && relative != ".") return true;
  }
  return false;
}

// The folder a worktree call hands git's barrier. Beneath the repository
// every folder on the way is the repository's or an agent's to replace by a
// link, so it is reached from the repository's own folder without following
// one; elsewhere, from the nearest folder that exists on the way, a place
// Morvik chose. The barrier holds it by that descriptor: a link put there
// later leads git's writes nowhere.
struct Handed {
  std::optional<PastaGuardada> folder;  // none: it does not exist
  std::optional<PastaGuardada> root;    // what it was reached from
  bool made = false;

  std::vector<PastaGuardada> to_git() const { return folder ? std::vector{*folder} : std::vector<PastaGuardada>{}; }
  // Takes away a folder made for the call, when git left it empty.
  void undo(const std::filesystem::path& path) const {
    if (made && root) (void)root->remover(path);
  }
};

std::optional<PastaGuardada> nearest_existing(const std::filesystem::path& path) {
  for (auto above = path;; above = above.parent_path()) {
    if (auto opened = PastaGuardada::abrir(above)) return std::move(*opened);
    if (above == above.parent_path()) return std::nullopt;
  }
}

// The kernel grants only a folder that exists, so `make` makes it first.
Resultado<Handed> handed_folder(const std::filesystem::path& folder, const std::filesystem::path& path, bool make) {
  auto repository = PastaGuardada::abrir(folder);
  if (!repository) return std::unexpected(repository.error());
  Handed handed;
  handed.root = beneath(*repository, folder, path) ? std::optional(std::move(*repository)) : nearest_existing(path);
  if (!handed.root) return handed;
  const auto present = handed.root->entrada(path);
  if (!present) return std::unexpected(present.error());
  if (!*present && !make) return handed;
  auto opened = handed.root->subpasta(path, make);
  if (!opened) return std::unexpected(opened.error());
  handed.folder = std::move(*opened);
  handed.made = !*present;
  return handed;
}

Resultado<void> on_worktree(const std::filesystem::path& folder, Args args, const std::filesystem::path& path) {
  const auto handed = handed_folder(folder, path, true);
  if (!handed) return std::unexpected(handed.error());
  auto added = for_effect(git_command(folder, std::move(args), handed->to_git()));
  if (!added) handed->undo(path);
  return added;
}

// Removing a worktree takes its parent, Morvik's folder of worktrees.
Resultado<void> remove_worktree_locked(const std::filesystem::path& folder, const std::filesystem::path& path,
                                       bool force) {
  const auto handed = handed_folder(folder, path.parent_path(), false);
  if (!handed) return std::unexpected(handed.error());
  Args args = {"worktree", "remove"};
  if (force) args.emplace_back("--force");
  args.push_back(path.native());
  return for_effect(git_command(folder, std::move(args), handed->to_git()));
}

}  // namespace

// The worktree path goes to git as the bytes the system knows it by, so a
// name that is not valid UTF-8 still names the same folder.
Resultado<void> add_worktree(const std::filesystem::path& folder, const std::filesystem::path& path,
                             std::string_view branch, std::string_view base) {
  const auto locked = lock_worktrees_of(folder);
  return on_worktree(
      folder, {"worktree", "add", "-b", std::string(branch), kEndOfOptions, path.native(), std::string(base)}, path);
}

// git checks a branch whose name begins with "-" out only detached, and reads
// it as an option before --end-of-options; such a worktree is made detached at
// the branch's tip and then given the branch itself, the same checkout. A
// worktree left detached would take a merge meant for the branch, so it goes.
Resultado<void> add_worktree_for_branch(const std::filesystem::path& folder, const std::filesystem::path& path,
                                        std::string_view branch) {
  const auto locked = lock_worktrees_of(folder);
  if (!branch.starts_with('-')) {
    return on_worktree(folder, {"worktree", "add", kEndOfOptions, path.native(), std::string(branch)}, path);
  }
  if (auto added =
          on_worktree(folder, {"worktree", "add", "--detach", kEndOfOptions, path.native(), branch_ref(branch)}, path);
      !added) {
    return added;
  }
  auto attached = run_git_for_effect(path, {"symbolic-ref", "HEAD", branch_ref(branch)});
  // The failed attach is what the caller hears; a worktree left behind is pruned later.
  if (!attached) (void)remove_worktree_locked(folder, path, true);
  return attached;
}

Resultado<void> remove_worktree(const std::filesystem::path& folder, const std::filesystem::path& path, bool force) {
  const auto locked = lock_worktrees_of(folder);
  return remove_worktree_locked(folder, path, force);
}

Resultado<void> prune_worktrees(const std::filesystem::path& folder) {
  const auto locked = lock_worktrees_of(folder);
  return run_git_for_effect(folder, {"worktree", "prune"});
}

Resultado<std::string> list_worktrees(const std::filesystem::path& folder) {
  const auto locked = lock_worktrees_of(folder);
  return git_run(folder, {"worktree", "list", "--porcelain"});
}

}  // namespace morvik::git
