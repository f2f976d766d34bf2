/*
 * Picks between Portuguese and English texts by one process-wide flag, and reads the environment
 * to work out which language the user prefers. The tr overloads, is_english and idioma_atual read
 * the flag, and set_global_language alone writes it. The detection functions return an answer and
 * leave the flag as it was, so a caller has to hand their result to set_global_language before any
 * text changes.
 */
#include "core/base/idioma.hpp"

#include <atomic>
#include <cstdlib>

#include "core/base/utf8.hpp"

namespace morvik {
namespace {

// Relaxed order is enough because the flag guards no other data: a reader needs just one value or
// the other.
std::atomic<bool> english_flag{false};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to the empty string counts as unset, so the search moves on to the next name.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// "pt_BR.UTF-8@euro" names the language "pt_BR".
std::string strip_locale_suffixes(std::string tag) {
  if (auto cut = tag.find_first_of(".@"); cut != std::string::npos) tag.resize(cut);
  return tag;
}

}  // namespace

const char* tr(const char* pt, const char* en) { return english_flag.load(std::memory_order_relaxed) ? en : pt; }

std::string_view tr(std::string_view pt, std::string_view en) {
  return english_flag.load(std::memory_order_relaxed) ? en : pt;
}

bool is_english() { return english_flag.load(std::memory_order_relaxed); }

void set_global_language(bool english) { english_flag.store(english, std::memory_order_relaxed); }

Idioma idioma_atual() { return is_english() ? Idioma::en : Idioma::pt; }

bool tag_is_portuguese(std::string_view tag) {
  const std::string_view t = trim_unicode_whitespace(tag);
  if (t.size() < 2) return false;
  if ((t[0] != 'p' && t[0] != 'P') || (t[1] != 't' && t[1] != 'T')) return false;
  if (t.size() == 2) return true;
  return !is_ascii_letter(t[2]);
}

std::vector<std::string> preferred_ui_languages() {
  std::vector<std::string> languages;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = env_value(name);
    if (!value) continue;
    std::string_view rest = *value;
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      // On the last piece colon is npos, and substr then takes all that is left. "C.UTF-8" is cut
      // to "C" here and so dropped by the next test.
      std::string piece = strip_locale_suffixes(std::string(rest.substr(0, colon)));
      if (!piece.empty() && piece != "C" && piece != "POSIX" && is_valid_utf8(piece)) {
        languages.push_back(std::move(piece));
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // A variable that yields no usable tag does not end the search: with LANGUAGE=C and
    // LANG=pt_BR.UTF-8 the result is "pt_BR".
    if (!languages.empty()) break;
  }
  return languages;
}

std::optional<std::string> first_preferred_ui_language() {
  auto languages = preferred_ui_languages();
  if (languages.empty()) return std::nullopt;
  return std::move(languages.front());
}

bool detect_english_from_windows() {
  const auto first = first_preferred_ui_language();
  if (!first) return false;
  return !tag_is_portuguese(*first);
}

bool english_from_morvik_idioma() {
  const char* value = std::getenv("MORVIK_IDIOMA");
  // The null test has to come first, as a string_view cannot be built from a null pointer.
  if (value == nullptr || !is_valid_utf8(value)) return false;
  return trim_unicode_whitespace(value) == "en";
}

}  // namespace morvik
