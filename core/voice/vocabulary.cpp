/*
 * Cleans a project's vocabulary and turns it into a list of terms or a prompt for the recogniser.
 * Both results start from the same trimmed, repeat-free terms, but the list is cut by count and
 * the prompt by length.
 */
#include "core/voice/vocabulary.hpp"

#include <algorithm>

#include "core/base/utf8.hpp"

namespace morvik::voice {

namespace {

constexpr std::size_t prompt_limit = 800;
constexpr std::size_t term_limit = 100;

// A term holding NUL cannot reach the recogniser's prompt, so it is not a term.
std::vector<std::string> unique_terms(const std::vector<std::string>& vocabulary) {
  std::vector<std::string> terms;
  for (const std::string& raw : vocabulary) {
    const std::string term(trim_unicode_whitespace(raw));
    if (term.empty() || term.find('\0') != std::string::npos) continue;
    if (std::ranges::find(terms, term) != terms.end()) continue;
    terms.push_back(term);
  }
  return terms;
}

std::size_t scalar_count(std::string_view text) {
  // Counts the bytes that do not continue a UTF-8 sequence, so "ã" is two bytes but one character.
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::vector<std::string> unique_vocabulary_terms(const std::vector<std::string>& vocabulary) {
  auto terms = unique_terms(vocabulary);
  if (terms.size() > term_limit) terms.resize(term_limit);
  return terms;
}

std::string build_initial_prompt(const std::vector<std::string>& vocabulary) {
  std::string prompt;
  std::size_t length = 0;
  for (const std::string& term : unique_terms(vocabulary)) {
    // Each term after the first also pays for its separator: 400 + 2 + 398 = 800 still fits.
    const std::size_t added = scalar_count(term) + (prompt.empty() ? 0 : 2);
    // Stops instead of skipping, so a shorter term further on is not pulled forward.
    if (length + added > prompt_limit) break;
    if (!prompt.empty()) prompt += ", ";
    prompt += term;
    length += added;
  }
  return prompt;
}

}  // namespace morvik::voice
