#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvik {

// The UI language. Portuguese until something sets the process-wide flag.
enum class Idioma { pt, en };

// Picks one text of a Portuguese/English pair from the process-wide flag.
// One relaxed atomic load, no allocation: it sits on almost every message path.
const char* tr(const char* pt, const char* en);
std::string_view tr(std::string_view pt, std::string_view en);

// A pair kept whole where a page recognises the text by its wording.
struct Bilingue {
  std::string_view pt;
  std::string_view en;
};
inline std::string_view tr(Bilingue texto) { return tr(texto.pt, texto.en); }

bool is_english();
void set_global_language(bool english);
Idioma idioma_atual();

// "pt" alone or "pt" followed by a non-letter, either case, blanks trimmed.
bool tag_is_portuguese(std::string_view tag);

// The user's preferred UI languages as the environment tells them:
// the first of LANGUAGE (a colon list), LC_ALL, LC_MESSAGES, LANG that is set,
// with "C" and "POSIX" meaning none.
std::vector<std::string> preferred_ui_languages();
std::optional<std::string> first_preferred_ui_language();

// English unless the first preferred language is Portuguese; Portuguese when
// none is reported.
bool detect_english_from_windows();

// The headless modes' language: MORVIK_IDIOMA, trimmed, exactly "en" is English.
bool english_from_morvik_idioma();

}  // namespace morvik
