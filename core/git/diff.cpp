/*
 * Builds the list of changed files and the text diff of one file from the output of git diff. The
 * list takes two runs, one for the status letters and one for the line counts, which diff_records
 * joins by the path after the change. branch_diff_files turns both revisions into commit ids first
 * and adds up the counts; file_diff uses the same list to find a renamed file's old path before
 * asking for the text. The two functions that take a project folder check that it is a repository
 * before anything else, and a failed git run ends the call with its error.
 */
#include "core/git/diff.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

#include "core/base/erro_texto.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/runner.hpp"
#include "core/git/saida.hpp"

namespace morvik::git {
namespace {

struct Counts {
  std::optional<std::uint32_t> adds;
  std::optional<std::uint32_t> dels;
};

// Maps each path to its counts: "3\t1\ta.txt" becomes a.txt with 3 and 1. Binary files have "-" in
// both columns, which leaves both counts absent. Pieces without two tabs are skipped.
std::map<std::string, Counts> counts_by_path(std::string_view numstat) {
  const auto pieces = nul_path_list(numstat);
  std::map<std::string, Counts> counts;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    const auto first_tab = piece.find('\t');
    if (first_tab == std::string_view::npos) continue;
    const auto second_tab = piece.find('\t', first_tab + 1);
    if (second_tab == std::string_view::npos) continue;
    const Counts found{parse_count(piece.substr(0, first_tab)),
                       parse_count(piece.substr(first_tab + 1, second_tab - first_tab - 1))};
    std::string key(piece.substr(second_tab + 1));
    // For "2\t2\t", "de.txt", "para.txt" the key is pieces[i + 2], "para.txt", the same path
    // diff_records looks up. Stepping over both paths keeps them from being read as records.
    if (key.empty()) {  // a rename or copy: the old and the new path follow
      if (i + 2 >= pieces.size()) break;
      key = pieces[i + 2];
      i += 2;
    }
    // Assignment, not insertion: a later record for the same path replaces the earlier one.
    counts[std::move(key)] = found;
  }
  return counts;
}

std::uint32_t saturating_add(std::uint32_t sum, std::uint32_t value) {
  // Compared with the room left, since the sum itself could wrap: with sum 4294967290 and value 10
  // the room is 5, so the result is the maximum, 4294967295.
  return value > std::numeric_limits<std::uint32_t>::max() - sum ? std::numeric_limits<std::uint32_t>::max()
                                                                 : sum + value;
}

// Needs limit < text.size(), because text[limit] is read: it is the first byte left out. While
// that byte is a continuation byte (10xxxxxx) the cut moves back, so no character is split. For
// "aé" (61 C3 A9) and limit 2, text[2] is A9, so the cut becomes 1 and "a" remains.
std::size_t utf8_boundary_at_or_before(std::string_view text, std::size_t limit) {
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace

std::vector<DiffFile> diff_records(std::string_view name_status, std::string_view numstat) {
  const auto counts = counts_by_path(numstat);
  const auto pieces = nul_path_list(name_status);
  std::vector<DiffFile> files;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const char kind = pieces[i].front();  // pieces are never empty
    // Only the first letter matters, so the similarity score in "R087" is ignored. Renames and
    // copies carry two paths, old then new; other records carry one.
    const std::size_t paths = kind == 'R' || kind == 'C' ? 2 : 1;
    // A last record without all its paths is dropped instead of read past the end.
    if (i + paths >= pieces.size()) break;
    DiffFile file;
    switch (kind) {
      case 'A':
      case 'C':  // a copy is a new file; its source did not change
        file.status = "added";
        break;
      case 'D': file.status = "deleted"; break;
      case 'R':
        file.status = "renamed";
        file.old_path = pieces[i + 1];
        break;
      // Covers M and also letters such as T (type change) and U (unmerged).
      default: file.status = "modified"; break;
    }
    // The last path of the record is the one after the change. Moving i onto it lets the loop's
    // own step reach the next status letter.
    file.path = pieces[i + paths];
    i += paths;
    if (const auto found = counts.find(file.path); found != counts.end()) {
      file.adds = found->second.adds;
      file.dels = found->second.dels;
    }
    files.push_back(std::move(file));
  }
  return files;
}

// Both runs use -M: without it in one of them, a rename would be paired in one output and split in
// the other, and the paths would not match.
Resultado<std::vector<DiffFile>> diff_files(const std::filesystem::path& repo, std::string_view base,
                                            std::string_view head) {
  const auto name_status = run_git(
      git_command(repo, diff_args({"--name-status", "-z", "-M", kEndOfOptions, std::string(base), std::string(head)})));
  if (!name_status) return std::unexpected(name_status.error());
  const auto numstat = run_git(
      git_command(repo, diff_args({"--numstat", "-z", "-M", kEndOfOptions, std::string(base), std::string(head)})));
  if (!numstat) return std::unexpected(numstat.error());
  return diff_records(*name_status, *numstat);
}

Resultado<DiffSummary> branch_diff_files(const std::filesystem::path& folder, std::string_view base,
                                         std::string_view head) {
  if (auto checked = ensure_project_repository(folder); !checked) return std::unexpected(checked.error());
  DiffSummary summary;
  // head is resolved before base, so when neither exists the error names head.
  auto head_commit = rev_parse_commit(folder, head);
  if (!head_commit) return std::unexpected(std::move(head_commit.error()));
  auto base_commit = rev_parse_commit(folder, base);
  if (!base_commit) return std::unexpected(std::move(base_commit.error()));
  // The ids are passed, not the names, so both git runs and the ids in the summary speak of the
  // same commits even if a branch moves meanwhile.
  auto files = diff_files(folder, *base_commit, *head_commit);
  if (!files) return std::unexpected(std::move(files.error()));
  for (const auto& file : *files) {
    // Files without counts, the binary ones, stay out of the totals.
    if (file.adds) summary.adds = saturating_add(summary.adds, *file.adds);
    if (file.dels) summary.dels = saturating_add(summary.dels, *file.dels);
  }
  summary.base = std::move(*base_commit);
  summary.head = std::move(*head_commit);
  summary.arquivos = std::move(*files);
  return summary;
}

Resultado<std::string> git_diff_paths(const std::filesystem::path& repo, std::string_view base, std::string_view head,
                                      std::optional<std::string_view> extra,
                                      const std::vector<std::string>& pathspecs) {
  Args diff = {"-M"};
  if (extra) diff.emplace_back(*extra);
  diff.emplace_back(kEndOfOptions);
  diff.emplace_back(base);
  diff.emplace_back(head);
  diff.emplace_back("--");
  diff.insert(diff.end(), pathspecs.begin(), pathspecs.end());
  // This is an option of git itself, so it has to stand before the "diff" that diff_args puts in
  // front of its arguments.
  Args args = {"--literal-pathspecs"};
  std::ranges::move(diff_args(std::move(diff)), std::back_inserter(args));
  return run_git(git_command(repo, std::move(args)));
}

Resultado<FileDiff> file_diff(const std::filesystem::path& repo, std::string_view base, std::string_view head,
                              std::string_view path, std::size_t limit) {
  const auto files = diff_files(repo, base, head);
  if (!files) return std::unexpected(files.error());
  std::vector<std::string> pathspecs = {std::string(path)};
  for (const auto& file : *files) {
    if (file.path != path) continue;
    // git applies the pathspecs before it looks for renames; with the new path alone the file
    // would show as added in full.
    if (file.old_path) pathspecs.push_back(*file.old_path);
    break;
  }

  FileDiff diff{std::string(path), "", false, false};
  const auto numstat = git_diff_paths(repo, base, head, "--numstat", pathspecs);
  if (!numstat) return std::unexpected(numstat.error());
  // A numstat line that starts with two dashes marks a binary file. It returns here with an empty
  // text, and the text diff is never asked for.
  if (numstat->size() > 3 && numstat->starts_with("-\t-\t")) {
    diff.binario = true;
    return diff;
  }
  auto text = git_diff_paths(repo, base, head, std::nullopt, pathspecs);
  if (!text) return std::unexpected(text.error());
  // Strictly greater: a text of exactly limit bytes is whole, and text[limit] exists whenever the
  // cut is made.
  if (text->size() > limit) {
    text->resize(utf8_boundary_at_or_before(*text, limit));
    diff.truncado = true;
  }
  diff.texto = std::move(*text);
  return diff;
}

Resultado<FileDiff> file_diff_stats(const std::filesystem::path& folder, std::string_view base, std::string_view head,
                                    std::string_view path) {
  if (auto checked = ensure_project_repository(folder); !checked) return std::unexpected(checked.error());
  auto diff = file_diff(folder, base, head, path, DIFF_TEXT_LIMIT);
  if (!diff) return std::unexpected(std::move(diff.error()));
  return std::move(*diff);
}

}  // namespace morvik::git
