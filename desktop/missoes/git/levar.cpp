/*
 * Lands a mission's integration branch on a target branch and manages which branch that is.
 * Choosing a target verifies or creates the branch in git first and saves the mission afterwards.
 * A landing goes through check_can_land, which looks for anything in the way, and then
 * land_in_temporary_worktree, which merges where the target is checked out or in a worktree made
 * for the purpose. That worktree has one path per mission, so remove_landing_worktree and
 * check_final_merge can find it again after a restart from the repository's state alone.
 */
#include "desktop/missoes/git/levar.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/git/branches.hpp"
#include "core/git/merge.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"
#include "core/plataforma/caminhos.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/estado/worktree_guardado.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/git/ignorados_no_caminho.hpp"
#include "desktop/missoes/git/mudancas.hpp"

namespace morvik::missoes {
namespace {

// Counted in characters, not bytes, and without the "…" added after a cut.
constexpr std::size_t kSummaryLimit = 60;
// With the pause below, the removal of a folder that stays busy blocks its caller for about three
// seconds before giving up.
constexpr int kFolderRemovalTries = 30;
constexpr auto kFolderRemovalPause = std::chrono::milliseconds(100);

// The first `limit` characters of `text`, or none when it has no more.
std::optional<std::string_view> cut_at_characters(std::string_view text, std::size_t limit) {
  // Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx, so the
  // cut falls between characters. With limit 2, "ação" has its third character starting at byte 3,
  // and the result is the three bytes of "aç".
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == limit) return text.substr(0, i);
    ++characters;
  }
  // A text of exactly `limit` characters ends here too: the cut needs one more character to start,
  // so no "…" is added to a text that fits.
  return std::nullopt;
}

std::string project_not_a_repository() {
  return tr("a pasta do projeto não é um repositório git", "the project folder is not a git repository");
}

}  // namespace

std::string landing_message(std::int64_t mission, std::string_view request) {
  // Without a newline, find gives npos and substr takes the whole request. A request that starts
  // with a newline gives an empty summary, since later lines are not looked at.
  const auto line = trim_unicode_whitespace(request.substr(0, request.find('\n')));
  std::string summary(line);
  if (const auto cut = cut_at_characters(line, kSummaryLimit)) summary = std::string(*cut) + "…";
  return fmt::format("zd: missão #{} — {}", mission, summary);
}

Resultado<std::vector<std::string>> target_branches(const std::filesystem::path& project) {
  if (auto opened = git::ensure_project_repository(project); !opened) return std::unexpected(opened.error());
  auto branches = git::local_branches(project, "");
  if (!branches) return std::unexpected(branches.error());
  // The prefix belongs to the branches missions create for tasks and integration. Offering them as
  // targets would let a mission land on a branch that cleanup may delete.
  std::erase_if(*branches, [](const std::string& name) { return name.starts_with("zd-"); });
  return std::move(*branches);
}

// Refuses before it creates anything, so a failed call leaves no branch behind. The name is
// trimmed first, and the trimmed form is what gets checked, created and returned.
Resultado<std::string> make_target_branch(const std::filesystem::path& project, std::string_view name,
                                          const std::optional<std::string>& base_commit) {
  const std::string branch(trim_unicode_whitespace(name));
  if (auto opened = git::ensure_project_repository(project); !opened) return std::unexpected(opened.error());
  // A "zd-" name may be valid for git but is refused, because target_branches would hide the new
  // branch and set_target_branch could not choose it later.
  if (branch.empty() || branch.starts_with("zd-") || !git::valid_branch_name(project, branch)) {
    return falha(fmt::format(fmt::runtime(tr("nome de branch inválido: {}", "invalid branch name: {}")), branch));
  }
  if (git::branch_exists(project, branch)) {
    return falha(fmt::format(fmt::runtime(tr("o branch {} já existe", "branch {} already exists")), branch));
  }
  if (!base_commit) return falha(tr("a missão não tem commit base", "the mission has no base commit"));
  if (auto made = git::create_branch(project, branch, *base_commit); !made) return std::unexpected(made.error());
  return branch;
}

namespace {

// Works on a copy and moves it into `mission` after the store has accepted it, so the mission in
// memory does not name a target that was not saved.
Resultado<void> save_with_target(store::Store& store, estado::OpenMission& mission, const std::string& branch) {
  auto changed = mission;
  changed.base_branch = branch;
  if (auto saved = save_mission(changed, store); !saved) return saved;
  mission = std::move(changed);
  return {};
}

}  // namespace

Resultado<void> set_target_branch(store::Store& store, estado::OpenMission& mission, std::string_view branch) {
  auto targets = target_branches(mission.project_path);
  if (!targets) return std::unexpected(targets.error());
  // The comparison is exact, without trimming. Since the list leaves out "zd-" names, those are
  // refused here even when the branch exists.
  if (std::ranges::find(*targets, branch) == targets->end()) {
    return falha(fmt::format(fmt::runtime(tr("o branch {} não existe", "branch {} does not exist")), branch));
  }
  return save_with_target(store, mission, std::string(branch));
}

Resultado<void> create_target_branch(store::Store& store, estado::OpenMission& mission, std::string_view name) {
  auto made = make_target_branch(mission.project_path, name, mission.base_commit);
  if (!made) return std::unexpected(made.error());
  // The branch has to exist before it is saved as the target. It still points at the base commit
  // and has no commits of its own, so deleting it after a failed save loses no work.
  auto saved = save_with_target(store, mission, *made);
  // The failed save is what the caller hears; an unused branch is cleaned up later.
  if (!saved) (void)git::delete_branch(mission.project_path, *made, true);
  return saved;
}

// Returns the first obstacle found. A check that itself fails counts as an obstacle and its error
// becomes the reason, so a state that could not be read does not let the landing through.
std::optional<std::string> check_can_land(const std::filesystem::path& project,
                                          const std::optional<std::string>& target, std::int64_t mission) {
  if (!target) {
    return std::string(tr("a missão não tem branch base (HEAD solto ao executar)",
                          "the mission has no base branch (detached HEAD when executing)"));
  }
  const auto found = estado::find_branch_worktree(project, *target);
  if (!found) return found.error().texto;
  // With the target checked out nowhere there are no working files for the merge to disturb, so
  // the checks below have nothing to look at.
  if (!*found) return std::nullopt;
  const auto& folder = **found;
  const auto worktree = estado::WorktreeGuardado::abrir(project, folder);
  if (!worktree) return worktree.error().texto;
  // Affects the wording only: the same checks apply whether the target is checked out in the
  // project folder or in another worktree.
  const bool in_project = plataforma::same_path_text(folder, project);
  // MERGE_HEAD resolves while a merge is open in this folder, whoever started it. Landing on top
  // would mix two merges, so it is left for the user to settle.
  if (git::git_run(folder, {"rev-parse", "-q", "--verify", "MERGE_HEAD"})) {
    if (in_project) {
      return std::string(tr("há um merge em andamento na pasta do projeto; resolva ou aborte antes de levar a missão",
                            "there is a merge in progress in the project folder; resolve or abort it before "
                            "landing the mission"));
    }
    return fmt::format(fmt::runtime(tr("há um merge em andamento em {} (branch {}); resolva ou aborte antes de levar "
                                       "a missão",
                                       "there is a merge in progress in {} (branch {}); resolve or abort it before "
                                       "landing the mission")),
                       git::folder_text(folder), *target);
  }
  // A landing whose git was killed half-way through the merge left that merge
  // staged: not the user's work, and landing again backs it out first.
  const auto changes = has_user_changes(
      *worktree, git::holds_unfinished_merge_of(folder, integration_branch_name(mission)) ? ChangesCounted::unstaged
                                                                                          : ChangesCounted::all);
  // When the staged content is the mission's own unfinished merge, counting unstaged changes alone
  // keeps that merge from blocking its own retry, while edits made outside the index still stop
  // it.
  if (!changes) return changes.error().texto;
  if (*changes) {
    if (in_project) {
      return std::string(
          tr("há mudanças não commitadas na pasta do projeto", "there are uncommitted changes in the project folder"));
    }
    return fmt::format(fmt::runtime(tr("o branch {} está em uso em {}, com mudanças não commitadas; commite ou "
                                       "descarte antes de levar a missão",
                                       "branch {} is in use in {}, with uncommitted changes; commit or discard them "
                                       "before landing the mission")),
                       *target, git::folder_text(folder));
  }
  // Has to follow the check for uncommitted work: once ordinary untracked files have been ruled
  // out, what this finds are ignored files, which is what the messages below call them. If the
  // integration branch does not exist the list is empty, and the merge is left to report it.
  const auto ignored = untracked_files_the_merge_writes(*worktree, integration_branch_name(mission));
  if (!ignored) return ignored.error().texto;
  if (!ignored->empty()) {
    const auto names = git::joined_with_commas(*ignored);
    if (in_project) {
      return fmt::format(fmt::runtime(tr("o merge sobrescreveria arquivos ignorados pelo git na pasta do projeto: {}; "
                                         "mova-os antes de levar a missão",
                                         "the merge would overwrite files git ignores in the project folder: {}; "
                                         "move them before landing the mission")),
                         names);
    }
    return fmt::format(fmt::runtime(tr("o merge sobrescreveria arquivos ignorados pelo git em {} (branch {}): {}; "
                                       "mova-os antes de levar a missão",
                                       "the merge would overwrite files git ignores in {} (branch {}): {}; move them "
                                       "before landing the mission")),
                       git::folder_text(folder), *target, names);
  }
  return std::nullopt;
}

// Settles the folder first, then merges in it, then clears the temporary worktree. A clean merge
// and a failed one both remove it; conflicts keep it, because its files are where they get
// resolved.
Resultado<git::MergeResult> land_in_temporary_worktree(const std::filesystem::path& project, std::int64_t mission,
                                                       std::string_view target, std::string_view request) {
  const std::string branch(target);
  // Before the landing's worktree is recorded: a layout that sends git
  // elsewhere would record it there.
  if (auto opened = git::ensure_project_repository(project); !opened) return std::unexpected(opened.error());
  auto folder = estado::landing_folder(project, mission, branch);
  const auto temporary = estado::landing_worktree_path(project, mission);
  // Getting the project folder back does not mean the target is checked out there, so its worktree
  // is looked up. A different answer from landing_folder is used as it is.
  if (plataforma::same_path_text(folder, project)) {
    const auto found = estado::find_branch_worktree(project, branch);
    if (!found) return std::unexpected(found.error());
    if (*found) {
      folder = **found;
    } else {
      // The parent folders are created and the new path is checked through the guarded project
      // folder before git writes there, and git gets the path that check returned.
      auto guarded = PastaGuardada::abrir(project);
      if (!guarded) return std::unexpected(guarded.error());
      if (auto made = guarded->criar_pastas(temporary.parent_path()); !made) return std::unexpected(made.error());
      const auto checked = guarded->conferir(temporary);
      if (!checked) return std::unexpected(checked.error());
      // A record of a worktree whose folder is gone would still hold the
      // target: git refuses to check a branch out twice.
      if (auto pruned = git::prune_worktrees(project); !pruned) return std::unexpected(pruned.error());
      if (auto added = git::add_worktree_for_branch(project, *checked, branch); !added) {
        return std::unexpected(added.error());
      }
      folder = temporary;
    }
  }
  // The merge may run in a folder other than the project, so that folder has to pass the same
  // check.
  if (auto opened = git::ensure_project_repository(folder); !opened) return std::unexpected(opened.error());
  auto merged = git::merge_no_ff(folder, integration_branch_name(mission), landing_message(mission, request));
  const bool conflicts = merged && std::holds_alternative<git::Conflicts>(*merged);
  // A merge error counts as no conflicts. The comparison also holds when landing_folder had
  // already answered with the temporary path.
  if (folder == temporary && !conflicts) {
    // The outcome of the merge is settled by now, so a failed removal is logged and does not
    // replace the result the caller needs.
    if (auto removed = remove_landing_worktree(project, mission); !removed) {
      log::warn(kLogTarget, "worktree temporário da missão {} não removido: {}", mission, removed.error().texto);
    }
  }
  return merged;
}

Resultado<void> remove_landing_worktree(const std::filesystem::path& project, std::int64_t mission) {
  const auto folder = estado::landing_worktree_path(project, mission);
  if (auto opened = git::ensure_project_repository(project); !opened) return std::unexpected(opened.error());
  // With no worktree recorded there is nothing to do and the call succeeds, so it can be repeated,
  // or made when the landing needed no temporary worktree.
  const auto listed = estado::is_listed_worktree(project, folder);
  if (!listed) return std::unexpected(listed.error());
  if (!*listed) return {};
  if (auto removed = git::remove_worktree(project, folder, true); !removed) return removed;
  if (auto pruned = git::prune_worktrees(project); !pruned) return pruned;
  auto guarded = PastaGuardada::abrir(project);
  if (!guarded) return std::unexpected(guarded.error());
  // Something may still hold the folder open for a moment after git let go.
  for (int attempt = 0; attempt < kFolderRemovalTries; ++attempt) {
    // Stops at the first success. If every try fails the function still returns success, since
    // git's record of the worktree is already gone by then.
    if (guarded->remover(folder)) break;
    std::this_thread::sleep_for(kFolderRemovalPause);
  }
  return {};
}

// Judges by the repository alone, in a fixed order: already merged, open on conflicts, or neither.
// The last case clears the temporary worktree so that the mission can land afresh.
maestro::MissionEvent check_final_merge(const std::filesystem::path& project, std::int64_t mission,
                                        const std::optional<std::string>& target) {
  const auto folder = estado::landing_folder(project, mission, target);
  if (!git::check_git_folder(folder)) return maestro::ev::operation_failed{project_not_a_repository()};
  const std::string landed_on = target ? git::branch_ref(*target) : "HEAD";
  // After the merge commit the integration branch is an ancestor of the target. If git cannot
  // answer, the landing is taken as not done and the next test decides.
  if (git::is_ancestor(folder, integration_branch_name(mission), landed_on).value_or(false)) {
    // A landing worktree left behind is removed with the mission's worktrees.
    (void)remove_landing_worktree(project, mission);
    return maestro::ev::landed{};
  }
  if (git::merge_in_progress(folder)) {
    // The worktree stays, since the conflicts are resolved in it. If the unmerged paths cannot be
    // read the conflict is still reported, with an empty list.
    return maestro::ev::landing_conflict{git::unmerged_paths(folder).value_or(std::vector<std::string>{})};
  }
  // A landing worktree left behind is removed with the mission's worktrees.
  (void)remove_landing_worktree(project, mission);
  return maestro::ev::operation_failed{
      tr("o merge final não terminou; leve de novo", "the final merge did not finish; land it again")};
}

}  // namespace morvik::missoes
