/*
 * Turns the model listings of four agents into pairs of id and label. Three parsers go line by
 * line and one reads JSON; each skips the entries that do not fit and goes on. Claude's menu shows
 * labels without ids, so its parser strips the marks from a line, cuts out the label and has
 * claude_model_id build the id from it. Working views point into the input or a local copy, while
 * the returned models own their strings.
 */
#include "core/agents/model_parsers.hpp"
#include "core/agents/text_lines.hpp"

#include <algorithm>
#include <cstdint>
#include <map>

#include "core/base/ascii.hpp"
#include "core/base/json.hpp"
#include "core/base/utf8.hpp"

namespace morvik::agents {
namespace {

constexpr std::string_view kCheckMark = "\u2714";
constexpr std::string_view kMenuMarks[] = {"\u2191", "\u2193", "\u276F"};

std::string_view trim_start(std::string_view text) {
  // The result is a view into the same buffer, so the distance between the two pointers is the
  // number of leading bytes to drop. Blank text returns early, since an empty view need not point
  // into the buffer.
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return trimmed;
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

bool has_white_space(std::string_view text) {
  const auto words = split_unicode_whitespace(text);
  // Comparing sizes also catches blanks at the ends: " a" is one word but shorter than its text.
  // Empty text has no words and counts as having white space, and testing the count first keeps
  // front() off an empty list.
  return words.size() != 1 || words.front().size() != text.size();
}

std::string without_check_marks(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto mark = text.find(kCheckMark, start);
    out.append(text.substr(start, mark == std::string_view::npos ? std::string_view::npos : mark - start));
    if (mark == std::string_view::npos) return out;
    start = mark + kCheckMark.size();
  }
}

std::string_view without_menu_marks(std::string_view text) {
  // Goes round until a whole pass removes nothing, so adjacent marks go in whatever order they
  // stand.
  for (bool removed = true; removed;) {
    removed = false;
    for (std::string_view mark : kMenuMarks) {
      if (text.starts_with(mark)) {
        text.remove_prefix(mark.size());
        removed = true;
      }
    }
  }
  return text;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::vector<ModeloConhecido> parse_opencode_models(std::string_view output) {
  std::vector<ModeloConhecido> models;
  for (std::string_view line : text_lines(output)) {
    const std::string_view trimmed = trim_unicode_whitespace(line);
    const auto slash = trimmed.find('/');
    // Both sides of the first slash need text: "/x" and "x/" are dropped, while "a/b/c" stays and
    // is labelled "b/c".
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == trimmed.size()) continue;
    if (has_white_space(trimmed)) continue;
    models.push_back({std::string(trimmed), std::string(trimmed.substr(slash + 1))});
  }
  return models;
}

std::vector<ModeloConhecido> parse_codex_models(std::string_view output) {
  const auto parsed = json::parse(output);
  if (!parsed || !parsed->is_object()) return {};
  const auto list = parsed->find("models");
  if (list == parsed->end() || !list->is_array()) return {};
  std::vector<ModeloConhecido> models;
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    const auto visibility = entry.find("visibility");
    // get_ref throws on a value of another type, so is_string has to come first. An entry without
    // a string here is left out.
    if (visibility == entry.end() || !visibility->is_string() || visibility->get_ref<const std::string&>() != "list") {
      continue;
    }
    const auto slug = entry.find("slug");
    if (slug == entry.end() || !slug->is_string()) continue;
    const auto display = entry.find("display_name");
    // The slug is known to be a string by now, so either choice can be read as one below.
    const auto& label = display != entry.end() && display->is_string() ? *display : *slug;
    models.push_back({slug->get<std::string>(), label.get<std::string>()});
  }
  return models;
}

std::vector<ModeloConhecido> parse_antigravity_models(std::string_view output) {
  std::vector<ModeloConhecido> models;
  for (std::string_view line : text_lines(output)) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view id = trim_unicode_whitespace(line.substr(0, tab));
    if (id.empty() || id.find(' ') != std::string_view::npos) continue;
    models.push_back({std::string(id), std::string(trim_unicode_whitespace(line.substr(tab + 1)))});
  }
  return models;
}

std::vector<ModeloConhecido> parse_claude_model_menu(std::string_view menu) {
  std::map<std::uint32_t, ModeloConhecido> by_number;
  for (std::string_view line : text_lines(menu)) {
    // Blanks are trimmed on both sides of the marks because an indent may come before the cursor
    // and a blank after it.
    const std::string_view entry = trim_start(without_menu_marks(trim_start(line)));
    // The blank is part of the search so that a version's dot, as in "4.5", is not taken for the
    // end of the number.
    const auto dot = entry.find(". ");
    if (dot == std::string_view::npos) continue;
    const auto number = parse_decimal<std::uint32_t>(trim_unicode_whitespace(entry.substr(0, dot)));
    if (!number) continue;
    std::string_view column = trim_start(entry.substr(dot + 2));
    // Two blanks end the label column, so "Opus 4.5 ✔  Some text" is cut to "Opus 4.5 ✔" and then
    // cleaned to "Opus 4.5". Without two blanks, find gives npos and the rest of the line stays.
    column = column.substr(0, column.find("  "));
    const std::string label(trim_unicode_whitespace(without_check_marks(column)));
    auto id = claude_model_id(label);
    if (!id) continue;
    // The map sorts by menu number, and try_emplace leaves a number that is already there
    // untouched.
    by_number.try_emplace(*number, ModeloConhecido{std::move(*id), label});
  }
  std::vector<ModeloConhecido> models;
  for (auto& [number, model] : by_number) models.push_back(std::move(model));
  return models;
}

std::optional<std::string> claude_model_id(std::string_view label) {
  // The words below are views into this copy, so it has to outlive them.
  const std::string text = without_check_marks(label);
  const auto words = split_unicode_whitespace(text);
  // "Opus 4.5 beta" fails here with three words; "Default (recommended)" has two but fails the
  // version test below.
  if (words.size() != 2) return std::nullopt;
  const std::string_view family = words[0];
  const std::string_view version = words[1];
  if (!std::ranges::all_of(family, is_ascii_letter)) return std::nullopt;
  if (!std::ranges::all_of(version, [](char c) { return is_digit(c) || c == '.'; })) return std::nullopt;
  std::string id = "claude-";
  id += ascii_lowered(family);
  id += '-';
  for (char c : version) id += c == '.' ? '-' : c;
  return id;
}

}  // namespace morvik::agents
