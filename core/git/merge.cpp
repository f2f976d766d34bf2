/*
 * Drives git to merge a branch into a folder's HEAD, to settle or drop that merge, and to take
 * paths out of the index. Nothing is remembered here between calls: each function reads the state
 * git keeps in the folder. merge_no_ff ends in a commit, in conflicts left open, or in an error
 * after trying to undo what it staged. After conflicts the caller resolves and stages the paths,
 * or drops some with untrack_conflicted, and then calls commit_merge; abort_merge gives the merge
 * up instead.
 */
#include "core/git/merge.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"

namespace morvik::git {
namespace {

// Takes the folder back to HEAD after a merge of `branch` stopped without a
// conflict, keeping changes that were never staged.
Resultado<void> back_out_merge_of(const std::filesystem::path& folder, std::string_view branch) {
  // Either sign is enough, since a merge that died can leave its result staged with no merge
  // recorded as open. With neither, what is staged may be somebody's own work, so nothing is
  // reset.
  if (!merge_in_progress(folder) && !holds_unfinished_merge_of(folder, branch)) return {};
  // Unlike "merge --abort", this also works when no MERGE_HEAD was written.
  return run_git_for_effect(folder, {"reset", "--merge"});
}

}  // namespace

bool holds_unfinished_merge_of(const std::filesystem::path& folder, std::string_view branch) {
  // write-tree names the whole index by one tree hash, so it can be compared with HEAD's tree and
  // with the merge's result.
  const auto staged = git_run(folder, {"write-tree"});
  if (!staged) return false;  // unmerged paths, or no index
  const auto head = git_run(folder, {"rev-parse", "HEAD^{tree}"});
  // Without the comparison, a branch already contained in HEAD would make an untouched index look
  // like a leftover: merging it yields HEAD's own tree.
  if (!head || *head == *staged) return false;
  // merge-tree computes the merge in the object store alone, leaving the index and the files as
  // they are.
  const auto merged = git_run(folder, {"merge-tree", "--write-tree", kEndOfOptions, "HEAD", std::string(branch)});
  return merged && trimmed(*merged) == trimmed(*staged);
}

Resultado<MergeResult> merge_no_ff(const std::filesystem::path& folder, std::string_view branch,
                                   std::string_view message) {
  // What an earlier try of this same merge left is backed out first, so the
  // merge works again once its cause (a killed git, a held lock) is gone.
  if (holds_unfinished_merge_of(folder, branch)) {
    if (auto backed_out = run_git_for_effect(folder, {"reset", "--merge"}); !backed_out) {
      return std::unexpected(backed_out.error());
    }
  }
  // Asked after the back-out, because a leftover of this same merge can still count as open and
  // would be refused on every try.
  if (merge_in_progress(folder)) {
    return falha(fmt::format(fmt::runtime(tr("já há um merge em curso em {}", "a merge is already in progress in {}")),
                             folder_text(folder)));
  }
  const auto merge = launch_git(git_command(
      folder, {"merge", "--no-ff", "--no-edit", "-m", std::string(message), kEndOfOptions, std::string(branch)}));
  if (!merge) return std::unexpected(merge.error());
  // Git also exits with 0 when HEAD already contains the branch; it makes no commit then, and the
  // commit returned is the HEAD there was.
  if (merge->status == 0) {
    auto head = rev_parse_commit(folder, "HEAD");
    if (!head) return std::unexpected(head.error());
    return Merged{std::move(*head)};
  }
  // A failing exit status does not tell conflicts from other failures, so the index is asked.
  auto unmerged = unmerged_paths(folder);
  if (!unmerged) return std::unexpected(unmerged.error());
  // Both are needed: a hook can stop a merge that has no conflicted path, and unmerged paths can
  // come from something other than a merge.
  if (merge_in_progress(folder) && !unmerged->empty()) return Conflicts{std::move(*unmerged)};
  auto failure = git_failure_text({"merge", "--no-ff", std::string(branch)}, merge->err);
  // A held index lock stops the back-out too: the merge state stays as git
  // left it, and the next try backs it out.
  if (auto backed_out = back_out_merge_of(folder, branch); !backed_out) failure += "; " + backed_out.error().texto;
  return falha(std::move(failure));
}

Resultado<std::string> commit_merge(const std::filesystem::path& folder) {
  const auto unmerged = unmerged_paths(folder);
  if (!unmerged) return std::unexpected(unmerged.error());
  if (!unmerged->empty()) {
    return falha(
        fmt::format(fmt::runtime(tr("ainda há arquivos em conflito: {}", "there are still conflicted files: {}")),
                    joined_with_commas(*unmerged)));
  }
  // Without an open merge, git would turn whatever is staged into an ordinary commit.
  if (!merge_in_progress(folder)) return falha(tr("não há merge em curso", "no merge in progress"));
  // The message is the one git saved when the merge stopped, so no editor opens.
  if (auto commit = run_git_for_effect(folder, {"commit", "--no-edit"}); !commit) {
    return std::unexpected(commit.error());
  }
  return rev_parse_commit(folder, "HEAD");
}

Resultado<void> abort_merge(const std::filesystem::path& folder) {
  return run_git_for_effect(folder, {"merge", "--abort"});
}

Resultado<std::optional<std::string>> untrack_and_commit(const std::filesystem::path& folder,
                                                         const std::vector<std::string>& paths,
                                                         std::string_view message) {
  Args list = {"ls-files", "-z", "--"};
  list.insert(list.end(), paths.begin(), paths.end());
  const auto listed = run_git(git_command(folder, std::move(list)));
  if (!listed) return std::unexpected(listed.error());
  const auto tracked = nul_path_list(*listed);
  if (tracked.empty()) return std::optional<std::string>();

  // Only paths ls-files returned are passed on, as git rm fails on a path that matches nothing
  // tracked.
  Args remove = {"rm", "--cached", "-q", "--"};
  remove.insert(remove.end(), tracked.begin(), tracked.end());
  if (auto removed = run_git_for_effect(folder, std::move(remove)); !removed) {
    return std::unexpected(removed.error());
  }
  if (auto commit = run_git_for_effect(folder, {"commit", "-q", "-m", std::string(message)}); !commit) {
    return std::unexpected(commit.error());
  }
  auto head = rev_parse_commit(folder, "HEAD");
  if (!head) return std::unexpected(head.error());
  return std::optional<std::string>(std::move(*head));
}

Resultado<std::vector<std::string>> untrack_conflicted(const std::filesystem::path& folder,
                                                       const std::vector<std::string>& paths) {
  auto unmerged = unmerged_paths(folder);
  if (!unmerged) return std::unexpected(unmerged.error());
  std::vector<std::string> listed, rest;
  for (auto& path : *unmerged) {
    // Paths are compared as whole strings, so a folder in `paths` does not cover the files below
    // it.
    const bool given = std::find(paths.begin(), paths.end(), path) != paths.end();
    (given ? listed : rest).push_back(std::move(path));
  }
  // git rm refuses to run without a path.
  if (!listed.empty()) {
    Args remove = {"rm", "--cached", "-q", "--ignore-unmatch", "--"};
    remove.insert(remove.end(), listed.begin(), listed.end());
    if (auto removed = run_git_for_effect(folder, std::move(remove)); !removed) {
      return std::unexpected(removed.error());
    }
  }
  return rest;
}

Resultado<std::vector<std::string>> files_with_conflict_markers(const std::filesystem::path& folder,
                                                                const std::vector<std::string>& paths) {
  // With no path after "--", git grep would search every tracked file under the folder.
  if (paths.empty()) return std::vector<std::string>();
  Args args = {"grep", "-l", "-z", "-I", "-E", "-e", "^(<<<<<<<|>>>>>>>)( |$)", "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  const auto output = launch_git(git_command(folder, std::move(args)));
  if (!output) return std::unexpected(output.error());
  if (output->status == 0) return nul_path_list(utf8_lossy(output->out));
  // Status 1 is git grep's answer for no match, not a failure.
  if (output->status == 1) return std::vector<std::string>();
  return falha(git_failure_text({"grep"}, output->err));
}

}  // namespace morvik::git
