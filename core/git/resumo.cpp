/*
 * Gathers a folder's git state by running git in sequence, each answer feeding the next step: the
 * folder's prefix must be known before status lines can be judged, and the upstream's name before
 * commits can be counted. A failed call ends the summary with its error, except the upstream
 * lookup, whose failure returns what was gathered so far.
 */
#include "core/git/resumo.hpp"

#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"

namespace morvik::git {
namespace {

GitCommand read_only(const std::filesystem::path& folder, Args args) {
  GitCommand command = git_command(folder, std::move(args));
  command.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  return command;
}

// The views point into `text`, which must outlive them. "1\t2\n" gives "1" and "2"; blank text
// gives none.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  while (true) {
    start = text.find_first_not_of(" \t\r\n\v\f", start);
    if (start == std::string_view::npos) return found;
    // The last word may have no blank after it: npos is cut to the text's size.
    const std::size_t end = std::min(text.find_first_of(" \t\r\n\v\f", start), text.size());
    found.push_back(text.substr(start, end - start));
    start = end;
  }
}

}  // namespace

Resultado<GitResumo> git_status_summary(const std::filesystem::path& folder) {
  GitResumo resumo;
  const auto branch = run_git(read_only(folder, {"rev-parse", "--abbrev-ref", "HEAD"}));
  if (!branch) return std::unexpected(branch.error());
  // For a detached HEAD git prints "HEAD" itself, so that name leaves the branch absent.
  if (auto name = trimmed(*branch); name != "HEAD") resumo.branch = std::move(name);

  // Status paths start at the repository's root, and the project may be a
  // folder inside it.
  const auto prefix = run_git(read_only(folder, {"rev-parse", "--show-prefix"}));
  if (!prefix) return std::unexpected(prefix.error());
  const auto place = trimmed(*prefix);
  const auto status = run_git(read_only(folder, {"status", "--porcelain"}));
  if (!status) return std::unexpected(status.error());
  for (const auto& line : output_lines(*status)) {
    if (!is_own_status_line(line, place)) {
      resumo.alteracoes = true;
      break;
    }
  }

  // No upstream (or a detached HEAD) only leaves the counts out.
  const auto upstream = run_git(read_only(folder, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"}));
  if (!upstream) return resumo;

  const auto counts = run_git(
      read_only(folder, {"rev-list", "--left-right", "--count", kEndOfOptions, trimmed(*upstream) + "...HEAD"}));
  if (!counts) return std::unexpected(counts.error());
  const auto found = words(*counts);
  // Left of "..." is the upstream: "1\t2" means one commit behind, two ahead.
  if (found.size() > 0) resumo.atras = parse_count(found[0]);
  if (found.size() > 1) resumo.a_frente = parse_count(found[1]);
  return resumo;
}

}  // namespace morvik::git
