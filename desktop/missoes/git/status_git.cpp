/*
 * Splits git's porcelain status output into entries and tells whether a path is, or lies under,
 * one of a given list.
 */
#include "desktop/missoes/git/status_git.hpp"

#include <algorithm>
#include <utility>

namespace morvik::missoes {

std::optional<std::string> status_entry_path(std::string_view entry) {
  if (entry.size() < 3) return std::nullopt;
  // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting here would leave half of
  // one.
  if (entry.size() > 3 && (static_cast<unsigned char>(entry[3]) & 0xC0) == 0x80) return std::nullopt;
  return std::string(entry.substr(3));
}

std::vector<StatusEntry> status_entries(std::string_view output) {
  const auto next = [&] {
    const auto end = output.find('\0');
    const std::string_view field = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    return field;
  };
  std::vector<StatusEntry> entries;
  while (!output.empty()) {
    const std::string_view line = next();
    if (line.empty()) continue;
    // The min keeps substr from throwing on a short entry. " M a.txt" gives the path "a.txt" and
    // unstaged true.
    entries.push_back({std::string(line), std::string(line.substr(std::min<std::size_t>(3, line.size()))),
                       line.starts_with("??"), line.size() > 1 && line[1] != ' '});
    // With -z a rename's or copy's source is a field of its own; left unread, it would pass for an
    // entry.
    if (line.starts_with('R') || line.starts_with('C')) next();
  }
  return entries;
}

bool is_own_path(std::string_view path, const std::vector<std::string>& own) {
  return std::any_of(own.begin(), own.end(), [&](const std::string& entry) {
    // The slash test makes "build" cover "build/x" but not "builder".
    return path == entry || (path.starts_with(entry) && path.size() > entry.size() && path[entry.size()] == '/');
  });
}

}  // namespace morvik::missoes
