/*
 * Cleans up after a mission: its worktrees first, then its branches, then its own folders under
 * .morvik. Worktrees with uncommitted work stay, and so do their branches and the base branch. A
 * branch's tip that no other local branch contains is first saved under a separate ref. The first
 * failure ends the run with an error, leaving done whatever was already removed.
 */
#include "desktop/missoes/limpeza.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "core/anexos/pastas.hpp"
#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/git/branches.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"
#include "desktop/missoes/persistencia.hpp"
#include "desktop/missoes/status_git.hpp"
#include "desktop/missoes/task_files.hpp"

namespace morvik::missoes {
namespace {

// Collects the folders before the caller removes any, so no deletion disturbs the iteration, and
// sorts them for a stable order. A missing folder gives an empty list.
std::vector<std::filesystem::path> sub_folders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error)) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A git failure is returned as an error rather than as false, since cleanup_mission removes the
// worktree on false.
Resultado<bool> holds_uncommitted_work(const std::filesystem::path& worktree, const std::vector<std::string>& own) {
  if (auto opened = git::check_git_folder(worktree); !opened) return std::unexpected(opened.error());
  const auto status = git::status_porcelain(worktree);
  if (!status) return std::unexpected(status.error());
  for (const auto& line : git::output_lines(*status)) {
    if (line.empty()) continue;
    const auto path = status_entry_path(line).value_or("");
    if (!path.starts_with(".morvik/") && !is_own_path(path, own)) return true;
  }
  return false;
}

// Whether a local branch other than `branch` contains its tip.
Resultado<bool> held_elsewhere(const std::filesystem::path& project, const std::string& branch,
                               const std::string& tip) {
  const auto holders = git::run_git(
      git::git_command(project, {"for-each-ref", "--format=%(refname)", "--contains", tip, "refs/heads/"}));
  if (!holders) return std::unexpected(holders.error());
  // The branch always contains its own tip, so its full ref name has to be left out of the
  // holders.
  const auto own_ref = "refs/heads/" + branch;
  for (const auto& line : git::output_lines(*holders)) {
    if (!line.empty() && line != own_ref) return true;
  }
  return false;
}

Resultado<void> remove_folder_if_present(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error && error != std::errc::no_such_file_or_directory) return falha(erro_io_para_texto(error));
  return {};
}

}  // namespace

// The ref lies outside refs/heads/, so it is not listed as a branch, yet it keeps the commits
// reachable for git's garbage collection. Mission 7 and branch "zd-7-1-a" give
// "refs/morvik/limpeza/7/zd-7-1-a".
std::string kept_tip_ref(std::int64_t mission, std::string_view branch) {
  return fmt::format("refs/morvik/limpeza/{}/{}", mission, branch);
}

Resultado<void> delete_mission_branch(const std::filesystem::path& project, std::int64_t mission,
                                      const std::string& branch) {
  const auto tip = git::rev_parse_commit(project, "refs/heads/" + branch);
  if (!tip) return std::unexpected(tip.error());
  const auto held = held_elsewhere(project, branch, *tip);
  if (!held) return std::unexpected(held.error());
  // Checked afresh for each deletion. If two branches share a tip, the first goes without a saved
  // ref because the second holds it; by the second's turn nothing else does, so the ref is
  // written. It is written before the delete, and a failure here leaves the branch in place.
  if (!*held) {
    if (auto kept = git::run_git_for_effect(project, {"update-ref", kept_tip_ref(mission, branch), *tip}); !kept) {
      return kept;
    }
  }
  return git::delete_branch(project, branch, true);
}

Resultado<estado::Limpeza> cleanup_mission(const std::filesystem::path& project, std::int64_t mission,
                                   const std::optional<std::string>& base_branch) {
  if (auto opened = git::ensure_project_repository(project); !opened) return falha(opened.error());
  const auto own_paths = task_excluded_paths(project);
  const auto id = std::to_string(mission);
  const auto worktrees = project / ".morvik" / "worktrees" / id;

  estado::Limpeza report;
  std::set<std::string> kept_branches;
  if (base_branch) kept_branches.insert(*base_branch);
  for (const auto& folder : sub_folders(worktrees)) {
    std::error_code error;
    // Without a .git entry git can't treat the folder as a worktree, so it is removed as a plain
    // folder with no check for changes.
    if (!std::filesystem::exists(folder / ".git", error)) {
      if (auto removed = remove_folder_if_present(folder); !removed) return std::unexpected(removed.error());
      report.removidos.push_back(git::folder_text(folder));
      continue;
    }
    const auto dirty = holds_uncommitted_work(folder, own_paths);
    if (!dirty) return std::unexpected(dirty.error());
    if (*dirty) {
      report.mantidos.push_back({git::folder_text(folder), tr("mudanças não commitadas", "uncommitted changes")});
      // The branch checked out in a kept worktree must outlive the branch loop below; a detached
      // HEAD has none to add.
      if (const auto head = git::head_commit_and_branch(folder); head && head->branch) {
        kept_branches.insert(*head->branch);
      }
      continue;
    }
    if (auto removed = git::remove_worktree(project, folder, true); !removed) return std::unexpected(removed.error());
    report.removidos.push_back(git::folder_text(folder));
  }
  // Drops git's records of worktrees whose folders are gone, which could otherwise still count
  // their branches as checked out and block the deletion.
  if (auto pruned = git::prune_worktrees(project); !pruned) return std::unexpected(pruned.error());

  // The separator after the id keeps mission 7 from matching mission 71's branches.
  for (const auto& prefix : {"zd-" + id + "-", "zd/" + id + "/"}) {
    const auto branches = git::local_branches(project, prefix);
    if (!branches) return std::unexpected(branches.error());
    for (const auto& branch : *branches) {
      if (kept_branches.contains(branch)) continue;
      if (auto deleted = delete_mission_branch(project, mission, branch); !deleted) {
        return std::unexpected(deleted.error());
      }
      report.branches_apagados.push_back(branch);
    }
  }

  if (report.mantidos.empty()) {
    std::error_code ignored;
    std::filesystem::remove(worktrees, ignored);  // only when empty
  }
  // These go even when worktrees were kept, as they lie outside the worktrees folder.
  for (const auto& folder : {project / ".morvik" / "missoes" / id, project / ".morvik" / "anexos" / id}) {
    // Removing through a link the repository committed would empty its target.
    if (const auto link = anexos::link_on_path(project, folder)) {
      log::warn(kLogTarget, "pasta da missão {} não removida: {} é link simbólico", mission, git::folder_text(*link));
      continue;
    }
    if (auto removed = remove_folder_if_present(folder); !removed) return std::unexpected(removed.error());
  }
  return report;
}

}  // namespace morvik::missoes
