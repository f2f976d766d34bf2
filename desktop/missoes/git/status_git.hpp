#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::missoes {

// The path of one "status --porcelain" entry: the entry from its fourth byte
// on. None when the entry is shorter than three bytes or its fourth byte falls
// inside a character.
std::optional<std::string> status_entry_path(std::string_view entry);

// One entry of "status --porcelain -z": the entry as git wrote it (without a
// rename's or copy's source), its path byte for byte, whether git tracks it,
// and whether the working tree differs from the index there.
struct StatusEntry {
  std::string line;
  std::string path;
  bool untracked = false;
  bool unstaged = false;
};

// Every entry of "status --porcelain -z" output, in git's order.
std::vector<StatusEntry> status_entries(std::string_view output);

// `path` is one of `own`, or lies inside one of them.
bool is_own_path(std::string_view path, const std::vector<std::string>& own);

}  // namespace morvik::missoes
