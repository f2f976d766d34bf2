/*
 * Settles merges in a worktree so that the program's own files do not stay on the branch.
 * Concluding a merge first takes those files out of the conflict, commits when nothing else is
 * left, and then untracks any that came in without conflict, which may add a second commit.
 * Finishing an interrupted merge goes through that same path first and considers an abort only
 * when source conflicts remain. Each public function opens the repository before its other git
 * calls and returns the first error it meets.
 */
#include "desktop/missoes/git/acerto_de_merge.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"

namespace morvik::missoes {
namespace {

Resultado<void> open_repository(const std::filesystem::path& folder) {
  if (auto opened = git::ensure_project_repository(folder); !opened) return std::unexpected(opened.error());
  return {};
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

std::vector<std::string> internal_files_list() { return {INTERNAL_FILES.begin(), INTERNAL_FILES.end()}; }

}  // namespace

Resultado<std::string> untrack_internal_files(const std::filesystem::path& worktree, std::string_view commit) {
  if (auto opened = open_repository(worktree); !opened) return std::unexpected(opened.error());
  auto untracked = git::untrack_and_commit(worktree, internal_files_list(), "zd: tira arquivos internos do Morvik");
  if (!untracked) return std::unexpected(untracked.error());
  // An empty value means there was nothing to untrack, so the caller's commit is still the tip.
  return untracked->value_or(std::string(commit));
}

Resultado<git::MergeResult> conclude_open_merge(const std::filesystem::path& worktree) {
  if (auto opened = open_repository(worktree); !opened) return std::unexpected(opened.error());
  auto rest = git::untrack_conflicted(worktree, internal_files_list());
  if (!rest) return std::unexpected(rest.error());
  // With a.txt and .morvik/tarefa.json in conflict, only a.txt is returned and the merge stays
  // open, though the internal file has already left the index.
  if (!rest->empty()) return git::Conflicts{std::move(*rest)};
  const auto commit = git::commit_merge(worktree);
  if (!commit) return std::unexpected(commit.error());
  auto clean = untrack_internal_files(worktree, *commit);
  if (!clean) return std::unexpected(clean.error());
  return git::Merged{std::move(*clean)};
}

Resultado<MergeFinish> finish_interrupted_merge(const std::filesystem::path& worktree, bool abort,
                                                const std::optional<std::vector<std::string>>& recorded) {
  if (auto opened = open_repository(worktree); !opened) return std::unexpected(opened.error());
  if (!git::merge_in_progress(worktree)) return Unchanged{};
  // Runs whatever `abort` says, so a merge whose conflicts were all resolved is committed, not
  // undone.
  const auto concluded = conclude_open_merge(worktree);
  if (!concluded) return std::unexpected(concluded.error());
  if (const auto* merged = std::get_if<git::Merged>(&*concluded)) return Concluded{merged->commit};
  if (!abort) return Unchanged{};

  const auto& remaining = std::get<git::Conflicts>(*concluded).paths;
  std::vector<std::string> candidates;
  if (recorded) {
    // The step above already took conflicted working files out of the index. Kept here, they would
    // look resolved and block the abort.
    std::copy_if(recorded->begin(), recorded->end(), std::back_inserter(candidates),
                 [](const std::string& path) { return is_not_working_file(path); });
  }
  if (!recorded || candidates.empty()) {
    candidates = remaining;
  }
  if (recorded) {
    // A recorded path that is no longer unmerged was staged by someone, and aborting would lose
    // that work.
    const bool touched = std::any_of(candidates.begin(), candidates.end(),
                                     [&](const std::string& path) { return !contains(remaining, path); });
    if (touched) return Unchanged{};
    // A failed marker search counts as no markers. Since `candidates` cannot be empty here, that
    // keeps the merge open.
    const auto marked = git::files_with_conflict_markers(worktree, candidates).value_or(std::vector<std::string>{});
    const bool untouched = std::all_of(candidates.begin(), candidates.end(),
                                       [&](const std::string& path) { return contains(marked, path); });
    if (!untouched) return Unchanged{};
  }
  if (auto aborted = git::abort_merge(worktree); !aborted) return std::unexpected(aborted.error());
  return Aborted{};
}

Resultado<std::string> continue_conflicted_merge(const std::filesystem::path& worktree,
                                                 std::string_view merged_branch) {
  if (auto opened = open_repository(worktree); !opened) return std::unexpected(opened.error());
  const auto unmerged = git::unmerged_paths(worktree);
  if (!unmerged) return std::unexpected(unmerged.error());
  if (!unmerged->empty()) {
    return falha(fmt::format("{}: {}", tr("ainda há arquivos em conflito", "there are still conflicting files"),
                             git::joined_with_commas(*unmerged)));
  }
  if (git::merge_in_progress(worktree)) return git::commit_merge(worktree);
  // With no merge open, a branch already inside HEAD counts as concluded, so asking twice gives
  // the same commit while HEAD stays put. A failed check counts as not merged.
  if (git::is_ancestor(worktree, merged_branch, "HEAD").value_or(false)) {
    return git::rev_parse_commit(worktree, "HEAD");
  }
  return falha(tr("o merge não está em curso nem entrou; use Abortar",
                  "the merge is not in progress and did not start; use Abort"));
}

}  // namespace morvik::missoes
