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

// `path` is one of `own`, or lies inside one of them.
bool is_own_path(std::string_view path, const std::vector<std::string>& own);

}  // namespace morvik::missoes
