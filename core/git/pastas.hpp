#pragma once
// Where git keeps a working folder's records, read from its files as git
// reads them, without running git: a list of worktrees waits while any
// worktree of the repository is being added, and some callers may not wait.
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/pasta_guardada.hpp"

namespace morvik::git {

struct GitFolders {
  // The folder's own git folder: its ".git", or the folder a ".git" file
  // names ("gitdir: <path>"), as a linked worktree or a submodule's checkout
  // has. Its HEAD is the folder's.
  PastaGuardada own;
  // The folder its "commondir" names, else the same one: the repository's
  // refs, and the records of every linked worktree under "worktrees".
  PastaGuardada common;
  // The main worktree's folder when the folder is a linked worktree and the
  // common folder is a ".git" (its parent); none when the folder is the main
  // worktree.
  std::optional<std::filesystem::path> main_worktree;
  // Whether the folder is a linked worktree whose main worktree these files
  // do not tell: the repository is bare, or a submodule's.
  bool main_worktree_unknown = false;
};

// None when the folder holds no ".git" folder, nor a ".git" file naming a
// git folder that opens. The folder is outside input: its ".git" is read
// without following a link.
std::optional<GitFolders> read_git_folders(const PastaGuardada& folder);

// One of git's one-line records (HEAD, gitdir, commondir), trimmed; none when
// it does not read.
std::optional<std::string> read_git_record(const PastaGuardada& folder, const std::filesystem::path& file);

// The path a record names: a relative one is taken from the folder holding
// the record, as git takes it.
std::filesystem::path recorded_path(const std::filesystem::path& holder, const std::string& text);

}  // namespace morvik::git
