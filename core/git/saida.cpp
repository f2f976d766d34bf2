/*
 * Turns the bytes git prints into strings, counts and change records that own their text, so the
 * output buffer need not outlive a call. NUL-separated forms go through nul_path_list first;
 * raw_diff_entries then takes its pieces two by two, as header and path. Malformed input ends the
 * reading early or gives none.
 */
#include "core/git/saida.hpp"

#include <charconv>

#include "core/base/utf8.hpp"

namespace morvik::git {

std::vector<std::string> nul_path_list(std::string_view output) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Output that ends in NUL brings start to exactly size(); that last round finds an empty piece,
  // and end + 1 then ends the loop.
  while (start <= output.size()) {
    std::size_t end = output.find('\0', start);
    if (end == std::string_view::npos) end = output.size();
    if (end > start) pieces.emplace_back(output.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string> nul_path_list_without_repeats(std::string_view output) {
  std::vector<std::string> pieces;
  for (auto& piece : nul_path_list(output)) {
    // Compares neighbours only: "a", "a", "b", "a" gives "a", "b", "a".
    if (pieces.empty() || pieces.back() != piece) pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::vector<std::string> output_lines(std::string_view output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = output.size();
    std::string_view line = output.substr(start, end - start);
    // Text after the last "\n" keeps its "\r", since no newline followed it.
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

std::string joined_with_commas(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return text;
}

std::optional<std::uint32_t> parse_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // Runs after one "+" is gone, so "+" alone and "++1" are refused here.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 4294967296 sets error, while "1a" parses but leaves end before the "a".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<RawDiffEntry> raw_diff_entries(std::string_view output) {
  std::vector<RawDiffEntry> entries;
  const auto pieces = nul_path_list(output);
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
    // ":<old mode> <new mode> <old id> <new id> <status>"
    const std::string_view header = pieces[i];
    if (!header.starts_with(':')) break;
    const auto space = header.find(' ');
    if (space == std::string_view::npos) break;
    // For ":100644 120000 ..." the space is at 7: characters 1 to 6 are the old mode, 8 to 13 the
    // new one.
    entries.push_back(
        {std::string(header.substr(1, space - 1)), std::string(header.substr(space + 1, 6)), pieces[i + 1]});
  }
  return entries;
}

}  // namespace morvik::git
