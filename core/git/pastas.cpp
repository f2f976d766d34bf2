/*
 * Finds a working folder's git folders by following the records on disk. read_git_folders first
 * gets the folder's own git folder, then reads that one's commondir to reach the shared one, whose
 * name decides what is said of the main worktree. Errors on the way are dropped and come out as
 * none.
 */
#include "core/git/pastas.hpp"

#include <string_view>
#include <utility>

#include "core/base/utf8.hpp"

namespace morvik::git {
namespace {

// A HEAD, gitdir or commondir record is a line; anything longer is not one.
constexpr std::size_t kGitRecordLimit = 64 * 1024;

std::optional<PastaGuardada> open_folder(const std::filesystem::path& path) {
  auto folder = PastaGuardada::abrir(path);
  if (!folder) return std::nullopt;
  return std::move(*folder);
}

// A `.git` that is not a folder is read as a pointer record.
std::optional<PastaGuardada> own_git_folder(const PastaGuardada& folder) {
  const auto entry = folder.entrada(".git");
  if (!entry || !*entry) return std::nullopt;
  if ((*entry)->tipo == TipoDeEntrada::pasta) {
    auto own = folder.subpasta(".git");
    if (!own) return std::nullopt;
    return std::move(*own);
  }
  constexpr std::string_view kPointer = "gitdir:";
  const auto pointer = read_git_record(folder, ".git");
  if (!pointer || !pointer->starts_with(kPointer)) return std::nullopt;
  const std::string named(trim_unicode_whitespace(std::string_view(*pointer).substr(kPointer.size())));
  // An empty name would resolve to the working folder itself.
  if (named.empty()) return std::nullopt;
  return open_folder(recorded_path(folder.raiz(), named));
}

}  // namespace

std::optional<std::string> read_git_record(const PastaGuardada& folder, const std::filesystem::path& file) {
  const auto bytes = folder.ler(file, kGitRecordLimit);
  if (!bytes || !*bytes) return std::nullopt;
  return std::string(trim_unicode_whitespace(**bytes));
}

// The `..` parts are folded in the text alone, without looking at the disk: holder `/p/w` with
// `../r/.git/worktrees/w` gives `/p/r/.git/worktrees/w`.
std::filesystem::path recorded_path(const std::filesystem::path& holder, const std::string& text) {
  const std::filesystem::path named(text);
  return (named.is_absolute() ? named : holder / named).lexically_normal();
}

std::optional<GitFolders> read_git_folders(const PastaGuardada& folder) {
  auto own = own_git_folder(folder);
  if (!own) return std::nullopt;
  const auto commondir = read_git_record(*own, "commondir");
  // Without a commondir record both members are the same folder, and it does not count as a linked
  // worktree.
  if (!commondir) return GitFolders{*own, *own, std::nullopt, false};
  auto common = open_folder(recorded_path(own->raiz(), *commondir));
  if (!common) return std::nullopt;
  // Moved from only now, as own's path was still needed above to resolve a relative commondir.
  GitFolders out{std::move(*own), std::move(*common), std::nullopt, false};
  // git takes a common folder named ".git" for its main worktree's; any other
  // is bare or has its worktree set in its configuration.
  if (out.common.raiz().filename() == ".git") {
    out.main_worktree = out.common.raiz().parent_path();
  } else {
    out.main_worktree_unknown = true;
  }
  return out;
}

}  // namespace morvik::git
