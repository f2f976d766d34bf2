#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/runner.hpp"

// Questions about a repository and its working tree. Every operation runs git
// in the folder given (a repository's root, a worktree, or a folder inside one).
namespace morvik::git {

struct HeadInfo {
  std::string commit;
  std::optional<std::string> branch;  // absent when HEAD is detached

  bool operator==(const HeadInfo&) const = default;
};

struct RepositoryReadiness {
  bool ok = false;
  std::optional<std::string> motivo;
  // What the user can do about it, when that is something git does.
  std::optional<std::string> remedio;

  bool operator==(const RepositoryReadiness&) const = default;
};

// The folder itself when git sees a repository there; otherwise
// "<folder> não é um repositório git".
Resultado<std::filesystem::path> check_git_folder(const std::filesystem::path& folder);
// The same check with the project's own refusal text, and the layout's below.
Resultado<std::filesystem::path> ensure_project_repository(const std::filesystem::path& folder);
// Refused (`recusado`, naming why) when git run in the folder would work on
// another folder's files or records: its work tree is neither the folder nor
// a folder above it (core.worktree), the ".git" there is a link, or names a
// git folder that is not that work tree's own (a ".git" file, or a
// "commondir", pointing at another repository). A git folder elsewhere is
// the work tree's own when its records name it back: a linked worktree's
// "gitdir", a submodule's core.worktree, the index of one made apart
// (git init --separate-git-dir). Refused as well when those git folders hold
// what would lead git's writes out (`conferir_pasta_git`). A repository's
// layout is outside input, and Morvik's branches, worktrees and landing would
// go there.
Resultado<void> check_repository_layout(const std::filesystem::path& folder);
// Whether a mission can be created here: a repository with at least one commit;
// otherwise why not, and what to do.
RepositoryReadiness check_repository_ready(const std::filesystem::path& folder);
// Whether git can name who commits here as a commit would (the repository's
// config, the user's and the system's, the environment); otherwise why not,
// and how to tell it.
RepositoryReadiness check_commit_identity(const std::filesystem::path& folder);

// Yes/no questions: any failure, also a git that cannot start, is false.
bool has_commits(const std::filesystem::path& folder);
bool merge_in_progress(const std::filesystem::path& folder);

// The full commit id a revision names.
Resultado<std::string> rev_parse_commit(const std::filesystem::path& folder, std::string_view revision);
Resultado<HeadInfo> head_commit_and_branch(const std::filesystem::path& folder);
// True when a is an ancestor of b (or the same commit).
Resultado<bool> is_ancestor(const std::filesystem::path& folder, std::string_view a, std::string_view b);

// Untracked files are always listed, one by one, whatever the repository's
// `status.showUntrackedFiles` says: this status judges whether work would be lost.
Resultado<std::string> status_porcelain(const std::filesystem::path& folder);
// A folder's place in its repository, as status paths begin with it: "" at
// the root of a worktree, "app/" in its subfolder "app".
Resultado<std::string> place_in_repository(const std::filesystem::path& folder);
// The path of a "status --porcelain" line (a rename's new path), without the
// quotes git puts around an unusual one.
std::string_view status_line_path(std::string_view line);
// Whether a "status --porcelain" line is of the program's own files for a
// project at `project_place` in the repository (see place_in_repository):
// its path lies under ".morvik/" or ".zandoreth/" there or at the root.
bool is_own_status_line(std::string_view line, std::string_view project_place);
// True when the working tree changed outside the own files of a project at
// `project_place`.
Resultado<bool> has_outside_changes(const std::filesystem::path& folder, std::string_view project_place);

// Paths that differ between the working tree and a revision.
Resultado<std::vector<std::string>> changed_paths(const std::filesystem::path& folder, std::string_view revision);
Resultado<std::vector<std::string>> unmerged_paths(const std::filesystem::path& folder);
// "<short id> <subject>" for each commit in from..to, newest first.
Resultado<std::vector<std::string>> log_commits(const std::filesystem::path& folder, std::string_view from,
                                                std::string_view to);
// Per folder "<folder> (<n> arquivos)", a blank line, then the first `limit`
// tracked paths; each line ends with "\n".
Resultado<std::string> tracked_files_summary(const std::filesystem::path& folder, std::size_t limit);

}  // namespace morvik::git
