/*
 * Builds, fills, inspects and removes the git worktree in which a mission's approved branches are
 * merged together. Creating one first discards the mission's earlier worktree and branch, because
 * folder and branch name depend only on project and mission number. Branches are then merged in
 * one at a time, and the inspection reads the outcome from git and answers with the text of the
 * first problem, or with none. Failures of the other steps travel up as errors, and a step that
 * fails leaves the earlier ones done.
 */
#include "desktop/missoes/consolidacao/integracao.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/base/idioma.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/git/branches.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/estado/recusa_do_git.hpp"
#include "desktop/estado/worktree_guardado.hpp"
#include "desktop/missoes/git/acerto_de_merge.hpp"
#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/missoes/git/status_git.hpp"
#include "desktop/missoes/tarefa/task_completion.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"

namespace morvik::missoes {
namespace {

// The format string is picked at run time, so fmt cannot check it while compiling and needs
// fmt::runtime. Both languages must therefore keep to a single {} placeholder: a malformed one
// shows up only as an exception when that message is built.
std::string format_text(const char* pt, const char* en, std::string_view value) {
  return fmt::format(fmt::runtime(tr(pt, en)), value);
}

// The paths of "status --porcelain -z": a rename's or copy's source is the
// entry after it and is skipped.
std::vector<std::string> status_paths(std::string_view output) {
  std::vector<std::string> paths;
  // With -z git ends each entry with a NUL and leaves paths unquoted, so spaces and accents arrive
  // as they are on disk.
  const auto entries = git::nul_path_list(output);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (auto path = status_entry_path(entry)) paths.push_back(std::move(*path));
    // For a staged "git mv c.txt renomeado.txt" the entries are "R  renomeado.txt" and "c.txt".
    // The first gives the new path and i jumps over the second, which has no status letters and
    // would be misread as an entry of its own.
    if (!entry.empty() && (entry[0] == 'R' || entry[0] == 'C')) ++i;
  }
  return paths;
}

// Filters, sorts and drops repeats in its own copy of the list. The sort has to come before
// std::unique, which only sees equal neighbours, and it also gives the message a steady order:
// {"b.txt", ".morvik/x", "a.txt"} becomes {"a.txt", "b.txt"}.
std::vector<std::string> uncommitted_paths(std::vector<std::string> paths, const std::vector<std::string>& own) {
  // The slash in ".morvik/" matters: a file named ".morvikx" beside the folder is still reported.
  std::erase_if(paths, [&](const std::string& path) { return path.starts_with(".morvik/") || is_own_path(path, own); });
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

// What the mission would land under ".morvik": Morvik's own files, and
// anything but the project's configuration, since a link or a folder there
// would steer the next mission's working folders. A diff git cannot give is
// an error: it says nothing of what would land.
Resultado<std::vector<std::string>> internal_files_in_diff(const std::filesystem::path& worktree,
                                                           std::string_view base) {
  std::vector<std::string> found;
  // --raw carries the file modes, from which a link can be told from a plain file. --no-renames
  // lists a move as a deletion and an addition, so a file moved into ".morvik" shows up under its
  // new path.
  const auto output = git::git_run(worktree, git::diff_args({"--raw", "-z", "--no-renames", git::kEndOfOptions,
                                                             std::string(base) + "..HEAD", "--"}));
  if (!output) return std::unexpected(output.error());
  for (const auto& change : git::raw_diff_entries(*output)) {
    // The project's configuration passes as a plain file and is refused only as a link; another
    // path under the folder is refused whatever its kind.
    const bool refused = is_internal_task_file(change.path) ||
                         (change.path == kProjetoJson ? change.is_link() : is_morvik_path(change.path));
    if (refused) {
      found.push_back(change.path);
    }
  }
  return found;
}

}  // namespace

// Derived from the mission number alone, so removal can find the branch without a stored record.
std::string integration_branch_name(std::int64_t mission) { return fmt::format("zd-{}-integracao", mission); }

// The order is removal, lookup of the base branch, folders, worktree, then the ignore file.
// Nothing is rolled back on failure: a missing base branch, for instance, is noticed when the old
// worktree is already gone. A new call starts by removing whatever the last one left.
Resultado<estado::Integracao> ensure_integration_worktree(const std::filesystem::path& project, std::int64_t mission,
                                                          std::string_view base_commit,
                                                          const std::optional<std::string>& base_branch) {
  if (auto removed = remove_integration_worktree(project, mission); !removed) {
    return std::unexpected(removed.error());
  }
  std::optional<std::string> base_ref;
  if (base_branch) {
    if (auto opened = git::ensure_project_repository(project); !opened) return std::unexpected(opened.error());
    // The full "refs/heads/" name keeps a tag called like the branch from being resolved in its
    // place.
    auto commit = git::rev_parse_commit(project, "refs/heads/" + *base_branch);
    if (!commit) return std::unexpected(commit.error());
    base_ref = std::move(*commit);
  }
  auto guarded = PastaGuardada::abrir(project);
  if (!guarded) return std::unexpected(guarded.error());
  const auto inside = estado::integration_worktree_path(project, mission);
  if (auto made = guarded->criar_pastas(inside.parent_path()); !made) return std::unexpected(made.error());
  // From here git is given the folder that conferir returned, not the path computed above.
  const auto folder = guarded->conferir(inside);
  if (!folder) return std::unexpected(folder.error());
  if (auto opened = git::ensure_project_repository(project); !opened) return std::unexpected(opened.error());
  const auto branch = integration_branch_name(mission);
  if (auto added = git::add_worktree(project, *folder, branch, base_commit); !added) {
    return std::unexpected(added.error());
  }
  // The worktree exists only now, so its own guard can be opened only now; the two writes below go
  // through it.
  const auto worktree = estado::WorktreeGuardado::abrir(project, inside);
  if (!worktree) return std::unexpected(worktree.error());
  if (auto made = worktree->pasta().criar_pastas(".morvik"); !made) return std::unexpected(made.error());
  // The pattern "*" ignores everything in ".morvik", this file included, so what is written there
  // neither appears in git status nor is staged by a plain "git add".
  if (auto written = worktree->pasta().gravar_se_mudou(kMorvikGitignore, "*\n"); !written) {
    return std::unexpected(written.error());
  }
  // base_ref stays empty when no base branch was given, and the later inspection then has no base
  // position to compare.
  return estado::Integracao{branch, git::folder_text(inside), std::nullopt, std::move(base_ref)};
}

// Each part is removed only if it is there, so a mission that never had a worktree succeeds. The
// worktree has to go before the branch, since git refuses to delete a branch that is checked out
// in one.
Resultado<void> remove_integration_worktree(const std::filesystem::path& project, std::int64_t mission) {
  if (auto opened = git::ensure_project_repository(project); !opened) return std::unexpected(opened.error());
  const auto folder = estado::integration_worktree_path(project, mission);
  const auto listed = estado::is_listed_worktree(project, folder);
  if (!listed) return std::unexpected(listed.error());
  if (*listed) {
    if (auto removed = git::remove_worktree(project, folder, true); !removed) return removed;
  }
  // Clears git's records of worktrees whose folder was deleted by other means; such a record would
  // still count the branch as checked out.
  if (auto pruned = git::prune_worktrees(project); !pruned) return pruned;
  // A conflict resolution committed on the branch must survive its removal.
  const auto branch = integration_branch_name(mission);
  if (git::branch_exists(project, branch)) return delete_mission_branch(project, mission, branch);
  return {};
}

// A merge that went through still passes through untrack_internal_files, and the commit that step
// returns is the one reported, not the one git merge made. Any other outcome leaves a merge open,
// and conclude_open_merge decides whether it can be finished or is handed back as a conflict.
Resultado<git::MergeResult> merge_branch_into(const std::filesystem::path& worktree, std::string_view branch,
                                              std::string_view message) {
  if (auto opened = git::ensure_project_repository(worktree); !opened) return std::unexpected(opened.error());
  const auto merged = git::merge_no_ff(worktree, branch, message);
  if (!merged) return std::unexpected(merged.error());
  if (const auto* done = std::get_if<git::Merged>(&*merged)) {
    auto clean = untrack_internal_files(worktree, done->commit);
    if (!clean) return std::unexpected(clean.error());
    return git::Merged{std::move(*clean)};
  }
  return conclude_open_merge(worktree);
}

// The order of the checks is part of the result, since only the first problem is named. Whether
// git answers and which branch is checked out come first, because the later reads are made against
// HEAD.
std::optional<std::string> check_integration_worktree(const std::filesystem::path& worktree,
                                                      std::string_view base_commit,
                                                      const std::vector<std::string>& approved_branches,
                                                      const std::vector<std::string>& own_paths,
                                                      std::string_view integration_branch,
                                                      const std::optional<BaseCheck>& base_check) {
  const auto opened = git::check_git_folder(worktree);
  if (!opened) {
    return format_text("o worktree de integração não abre: {}", "the integration worktree does not open: {}",
                       opened.error().texto);
  }

  // Where git is refused, every read below would answer as a state of the
  // worktree ("detached HEAD", a branch missing) what is only the refusal.
  if (auto refused = estado::recusa_pelo_que_o_git_sabe(worktree, opened)) return std::move(refused->motivo);

  // On a detached HEAD, symbolic-ref -q fails without a message, and the failure becomes the empty
  // string here. On another branch "refs/heads/outro" loses its first 11 characters, the length of
  // "refs/heads/", and is reported as "outro".
  const auto head = git::trimmed(git::git_run(worktree, {"symbolic-ref", "-q", "HEAD"}).value_or(""));
  if (head != "refs/heads/" + std::string(integration_branch)) {
    const std::string current = head.starts_with("refs/heads/") ? head.substr(11)
                                                                : std::string(tr("HEAD solto", "detached HEAD"));
    return fmt::format(fmt::runtime(tr("o worktree de integração está em {}, não em {}",
                                       "the integration worktree is on {}, not on {}")),
                       current, integration_branch);
  }

  if (base_check) {
    const auto now = git::rev_parse_commit(worktree, "refs/heads/" + base_check->branch);
    const std::string current = now ? *now : std::string();
    // A base that moved is not a problem by itself. It becomes one when its new tip already
    // contains an approved branch: a commit of e.txt on main passes, a merge of zd-7-2-b into main
    // does not.
    if (current != base_check->base_ref) {
      for (const auto& branch : approved_branches) {
        if (git::is_ancestor(worktree, branch, current).value_or(false)) {
          return std::string(tr("o branch base foi alterado durante a consolidação",
                                "the base branch was changed during consolidation"));
        }
      }
    }
  }

  // Asked before looking for missing branches: while a merge is open its branch is not yet in
  // HEAD, and the check below would call it "still to merge" without naming the cause.
  if (git::merge_in_progress(worktree)) {
    return std::string(tr("há um merge em andamento (MERGE_HEAD) no branch de integração",
                          "there is a merge in progress (MERGE_HEAD) on the integration branch"));
  }

  std::vector<std::string> missing;
  for (const auto& branch : approved_branches) {
    // The branch's present tip is tested, so a task branch that gained a commit after its merge
    // counts as missing again. A question git cannot answer counts as missing too, which refuses
    // instead of accepting.
    if (!git::is_ancestor(worktree, branch, "HEAD").value_or(false)) missing.push_back(branch);
  }
  if (!missing.empty()) {
    return format_text("falta juntar {}", "still to merge: {}", git::joined_with_commas(missing));
  }

  // Markers that were already committed leave the tree unchanged, so the status check below would
  // not show them.
  if (const auto marked = conflicted_files(worktree, base_commit); !marked.empty()) {
    return format_text("marcadores de conflito em {}", "conflict markers in {}", git::joined_with_commas(marked));
  }

  // --untracked-files=all lists the files inside a new folder one by one. By default git would
  // print just "novo/", and the filter by own paths needs the full path.
  const auto status = git::git_run(worktree, {"status", "--porcelain", "--untracked-files=all", "-z"});
  if (!status) {
    return format_text("git status falhou no branch de integração: {}",
                       "git status failed on the integration branch: {}", status.error().texto);
  }
  if (const auto changed = uncommitted_paths(status_paths(*status), own_paths); !changed.empty()) {
    return format_text("mudanças não commitadas em {}", "uncommitted changes in {}", git::joined_with_commas(changed));
  }

  // The status check above leaves out everything under ".morvik/" and sees nothing that is
  // committed, so files committed there are caught only by this diff against the base.
  const auto internal = internal_files_in_diff(worktree, base_commit);
  if (!internal) {
    return format_text("git diff falhou no branch de integração: {}", "git diff failed on the integration branch: {}",
                       internal.error().texto);
  }
  if (!internal->empty()) {
    return format_text("arquivos do Morvik commitados: {}", "Morvik files committed: {}",
                       git::joined_with_commas(*internal));
  }
  return std::nullopt;
}

}  // namespace morvik::missoes
