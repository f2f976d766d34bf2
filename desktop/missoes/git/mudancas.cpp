#include "desktop/missoes/git/mudancas.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/base/idioma.hpp"
#include "core/git/gitignore.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"

namespace morvik::missoes {
namespace {

// Where the program keeps its own files in the folder's status: the
// project's ".morvik" folder (git::is_own_status_line) and ".gitignore",
// under the project's place in the repository (a project may be opened on a
// subfolder of it).
struct OwnFiles {
  std::string place;
  std::string gitignore;
  // The ".gitignore" relative to the folder looked at; none when the
  // project's lies above it.
  std::optional<std::string> gitignore_here;
};

Resultado<OwnFiles> own_files(const estado::WorktreeGuardado& worktree) {
  const auto project = git::place_in_repository(worktree.projeto().raiz());
  if (!project) return std::unexpected(project.error());
  const auto here = git::place_in_repository(worktree.caminho());
  if (!here) return std::unexpected(here.error());
  OwnFiles own{*project, *project + ".gitignore", std::nullopt};
  if (own.gitignore.starts_with(*here)) own.gitignore_here = own.gitignore.substr(here->size());
  return own;
}

// HEAD's `path` as git would check it out here (line endings and filters
// applied), so it compares with the file byte for byte; empty when HEAD has
// none.
Resultado<std::string> committed_file(const std::filesystem::path& folder, const std::string& path) {
  const auto object = "HEAD:" + path;
  if (!git::git_succeeds(folder, {"cat-file", "-e", object})) return std::string();
  const auto shown = git::launch_git(git::git_command(folder, {"cat-file", "--filters", object}));
  if (!shown) return std::unexpected(shown.error());
  if (shown->status != 0) return falha(git::git_failure_text({"cat-file", "--filters", object}, shown->err));
  return shown->out;
}

bool is_own_ignore_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line.empty() || std::ranges::find(git::project_ignore_lines(), line) != git::project_ignore_lines().end();
}

// Whether the project's ".gitignore" is HEAD's with only the program's own
// lines appended, as the program appends them (a line break first when the
// file had no final one). Anything else in it is the user's. A link there is
// read as no file would be: refused.
Resultado<bool> gitignore_has_only_own_lines(const estado::WorktreeGuardado& folder, const OwnFiles& own) {
  if (!own.gitignore_here) return false;
  const auto committed = committed_file(folder.caminho(), own.gitignore);
  if (!committed) return std::unexpected(committed.error());
  const auto current = folder.pasta().ler(*own.gitignore_here);
  if (!current) return std::unexpected(current.error());
  if (!*current || !(*current)->starts_with(*committed)) return false;
  std::string_view added = std::string_view(**current).substr(committed->size());
  while (!added.empty()) {
    const auto end = added.find('\n');
    if (!is_own_ignore_line(added.substr(0, end))) return false;
    added.remove_prefix(end == std::string_view::npos ? added.size() : end + 1);
  }
  return true;
}

}  // namespace

Resultado<bool> has_user_changes(const estado::WorktreeGuardado& worktree, ChangesCounted counted) {
  const auto& folder = worktree.caminho();
  if (!git::check_git_folder(folder)) {
    return falha(tr("a pasta do projeto não é um repositório git", "the project folder is not a git repository"));
  }
  const auto own = own_files(worktree);
  if (!own) return std::unexpected(own.error());
  auto outside = git::has_outside_changes(folder, own->place);
  if (!outside) return std::unexpected(outside.error());
  if (!*outside) return false;
  auto porcelain = git::status_porcelain(folder);
  if (!porcelain) return std::unexpected(porcelain.error());
  bool gitignore_changed = false;
  for (const auto& line : git::output_lines(*porcelain)) {
    if (line.empty()) continue;
    // A line "X  path" is staged and untouched since.
    if (counted == ChangesCounted::unstaged && line.size() > 1 && line[1] == ' ') continue;
    if (git::is_own_status_line(line, own->place)) continue;
    if (git::status_line_path(line) != own->gitignore) return true;
    gitignore_changed = true;
  }
  if (!gitignore_changed) return false;
  const auto only_own = gitignore_has_only_own_lines(worktree, *own);
  if (!only_own) return std::unexpected(only_own.error());
  return !*only_own;
}

}  // namespace morvik::missoes
