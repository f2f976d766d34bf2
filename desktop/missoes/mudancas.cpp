/*
 * Decides whether a project folder holds uncommitted work of the user's, as opposed to what the
 * program writes there itself. `has_user_changes` walks the git status and answers true at the
 * first path outside `.morvik/` and `.gitignore`. When only those changed, the changed
 * `.gitignore` lines decide: added blank lines and added project ignore lines count as the
 * program's, other changed lines as the user's.
 */
#include "desktop/missoes/mudancas.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/git/gitignore.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"

namespace morvik::missoes {
namespace {

std::string_view status_line_path(std::string_view line) {
  std::string_view path = line.size() > 3 ? line.substr(3) : std::string_view{};
  while (path.starts_with('"')) path.remove_prefix(1);
  while (path.ends_with('"')) path.remove_suffix(1);
  return path;
}

Resultado<std::string> read_gitignore(const std::filesystem::path& folder) {
  std::ifstream in(folder / ".gitignore", std::ios::binary);
  if (!in) return falha(erro_io_para_texto(std::error_code(errno, std::generic_category())));
  std::ostringstream bytes;
  // An empty file sets the failbit of `bytes` here, but `str` still returns the empty text, so it
  // is no error.
  bytes << in.rdbuf();
  return bytes.str();
}

// Only ".morvik/" and ".gitignore" changed: the ".gitignore" lines that
// changed, each with its "+" or "-".
Resultado<std::vector<std::string>> changed_gitignore_lines(const std::filesystem::path& folder,
                                                            const std::vector<std::string>& status) {
  const bool untracked = std::ranges::any_of(status, [](const std::string& line) { return line.starts_with("??"); });
  std::vector<std::string> judged;
  if (untracked) {
    auto content = read_gitignore(folder);
    if (!content) return std::unexpected(content.error());
    for (const auto& line : git::output_lines(*content)) judged.push_back("+" + line);
    return judged;
  }
  auto diff = git::git_run(folder, {"diff", "HEAD", "--no-color", "-U0", "--", ".gitignore"});
  if (!diff) return falha(diff.error());
  for (auto& line : git::output_lines(*diff)) {
    // Without this the file headers `--- a/.gitignore` and `+++ b/.gitignore` would pass for
    // changed lines and count as the user's work.
    if (line.starts_with("+++") || line.starts_with("---")) continue;
    if (line.starts_with('+') || line.starts_with('-')) judged.push_back(std::move(line));
  }
  return judged;
}

// A removed line is never the program's, even when its text is one of the project ignore lines:
// `+.morvik/worktrees/` passes, `-.morvik/worktrees/` does not.
bool is_own_ignore_line(std::string_view line) {
  if (!line.starts_with('+')) return false;
  line.remove_prefix(1);
  return line.empty() || std::ranges::find(git::project_ignore_lines(), line) != git::project_ignore_lines().end();
}

}  // namespace

Resultado<bool> has_user_changes(const std::filesystem::path& folder) {
  if (!git::check_git_folder(folder)) {
    return falha(tr("a pasta do projeto não é um repositório git", "the project folder is not a git repository"));
  }
  auto outside = git::has_outside_changes(folder);
  if (!outside) return std::unexpected(outside.error());
  if (!*outside) return false;
  auto porcelain = git::status_porcelain(folder);
  if (!porcelain) return std::unexpected(porcelain.error());
  std::vector<std::string> status;
  for (auto& line : git::output_lines(*porcelain)) {
    if (line.empty()) continue;
    const auto path = status_line_path(line);
    if (!path.starts_with(".morvik/") && path != ".gitignore") return true;
    status.push_back(std::move(line));
  }
  auto judged = changed_gitignore_lines(folder, status);
  if (!judged) return std::unexpected(judged.error());
  // No changed line at all, as when only tracked files under `.morvik/` were modified, makes
  // `all_of` true and the answer false.
  return !std::ranges::all_of(*judged, is_own_ignore_line);
}

}  // namespace morvik::missoes
