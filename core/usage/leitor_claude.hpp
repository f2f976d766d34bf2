#pragma once
#include <string_view>
#include <vector>

#include "core/store/uso_rows.hpp"
#include "core/usage/varredura_claude.hpp"

namespace morvik::usage {

// The token records of a text of complete Claude Code log lines, in line
// order: one per line that has a text `/message/id` and a `/message/usage`
// member. Other lines (blank, not JSON, without those) are skipped.
// `utf8` says whether the text is known to be valid UTF-8.
std::vector<store::UsoTokenRow> ler_tokens_claude(std::string_view linhas, Utf8 utf8 = Utf8::a_verificar);

// Calls `linha` with each line of a text of complete lines, without its line
// feed and the carriage return before it.
template <class F>
void for_each_line(std::string_view text, F&& linha) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    linha(line);
  }
}

// True for an empty line or one of JSON white space only.
bool is_blank_line(std::string_view line);

}  // namespace morvik::usage
