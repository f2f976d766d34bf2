#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers of git's output forms, shared by the repository operations.
namespace morvik::git {

// The output split at NUL bytes, empty pieces dropped.
std::vector<std::string> nul_path_list(std::string_view output);
// The same, with a piece equal to the one before it dropped as well.
std::vector<std::string> nul_path_list_without_repeats(std::string_view output);

// The output split at "\n", a "\r" before it removed; empty lines kept.
std::vector<std::string> output_lines(std::string_view output);

std::string trimmed(std::string_view text);

// The items joined with ", ", in the order given.
std::string joined_with_commas(const std::vector<std::string>& items);

// One change of "diff --raw -z --no-renames": the modes on both sides and
// the path.
struct RawDiffEntry {
  std::string old_mode;
  std::string new_mode;
  std::string path;

  bool is_link() const { return new_mode == "120000"; }
};
std::vector<RawDiffEntry> raw_diff_entries(std::string_view output);

// A decimal unsigned 32-bit count; a leading "+" is accepted, nothing else.
std::optional<std::uint32_t> parse_count(std::string_view text);

}  // namespace morvik::git
