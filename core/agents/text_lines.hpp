#pragma once
#include <string_view>
#include <vector>

namespace morvik::agents {

// Lines end at a line feed (one carriage return before it dropped); a last
// line without one counts, and a final line feed adds no empty line.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace morvik::agents
