/*
 * Turns untrusted JSON into a complete display-settings record and moves it to and from the store.
 * Loading and saving both go through `settings_from_json`, so one set of rules covers stored and
 * incoming values. Each field starts at its default and is replaced only by an accepted value, and
 * the resolved language is computed last from the `idioma` that remained.
 */
#include "desktop/estado/settings.hpp"

#include <typeinfo>

#include <unicode/uchar.h>

#include "core/base/json.hpp"
#include "core/base/utf8.hpp"

namespace morvik::estado {
namespace {

// Counted in code points, not bytes: an accented letter stored in two bytes counts once.
constexpr std::size_t kMaxFontChars = 64;

Idioma resolve(std::string_view idioma) {
  if (idioma == "pt") return Idioma::pt;
  if (idioma == "en") return Idioma::en;
  // Reached for "sistema", and for other text that is neither "pt" nor "en".
  return detect_english_from_windows() ? Idioma::en : Idioma::pt;
}

// Letters and digits of any script, blanks, "-", "." and "_" only.
bool font_char_allowed(UChar32 c) {
  if (c == ' ' || c == '-' || c == '.' || c == '_') return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(c);
  // Covers numbers beyond plain digits, such as "²". A tab or a comma fits none of these tests and
  // is refused.
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::optional<std::string> accepted_font(const std::string& text) {
  // A view into `text`, copied only once accepted. Outer blanks are dropped before counting, so
  // they do not use up the limit.
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::nullopt;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < trimmed.size();) {
    UChar32 c;
    // U8_NEXT moves `i` past the character itself, which is why the loop has no step, and gives a
    // negative `c` for malformed UTF-8.
    U8_NEXT(trimmed.data(), i, trimmed.size(), c);
    // The order matters: malformed input is caught before the character is classified. The 64th
    // character passes and the 65th refuses the whole name; nothing is cut short.
    if (c < 0 || !font_char_allowed(c) || ++chars > kMaxFontChars) return std::nullopt;
  }
  return std::string(trimmed);
}

// A JSON integer without fraction or sign; JSON floats like 13.0 are refused.
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value) {
  // The JSON parser stores 13 as unsigned, -13 as signed and 13.0 as a float, so only the first
  // passes. A value built in code from a signed int is refused too.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  return std::nullopt;
}

// Needs a JSON object. The pointer leads into it and lasts only as long as the object does.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

Settings default_settings() {
  Settings s;
  s.idiomaResolvido = resolve(s.idioma);
  return s;
}

Settings settings_from_json(const nlohmann::json& value) {
  Settings s;
  if (value.is_object()) {
    if (const auto* v = member(value, "terminalFont"); v && v->is_string()) {
      if (auto font = accepted_font(v->get_ref<const std::string&>())) s.terminalFont = std::move(*font);
    }
    if (const auto* v = member(value, "terminalWeight")) {
      const auto n = non_negative_integer(*v);
      if (n && (*n == 400 || *n == 500 || *n == 700)) s.terminalWeight = static_cast<std::uint16_t>(*n);
    }
    if (const auto* v = member(value, "terminalSize")) {
      const auto n = non_negative_integer(*v);
      // The range is tested on the 64-bit value before narrowing: 269 cast to eight bits first
      // would turn into 13 and be accepted.
      if (n && *n >= 10 && *n <= 20) s.terminalSize = static_cast<std::uint8_t>(*n);
    }
    if (const auto* v = member(value, "uiScale"); v && v->is_string()) {
      const auto& scale = v->get_ref<const std::string&>();
      if (scale == "small" || scale == "normal" || scale == "large") s.uiScale = scale;
    }
    if (const auto* v = member(value, "idioma"); v && v->is_string()) {
      const auto& idioma = v->get_ref<const std::string&>();
      // Exact, case-sensitive match: "EN" keeps "sistema".
      if (idioma == "pt" || idioma == "en" || idioma == "sistema") s.idioma = idioma;
    }
  }
  // An `idiomaResolvido` in the input is ignored. It is derived here, after `idioma` is settled,
  // also when the input was no object.
  s.idiomaResolvido = resolve(s.idioma);
  return s;
}

std::string serialize_settings(const Settings& s) {
  // Whoever adds a field must also update `settings_from_json` and the TypeScript declaration
  // below, which is written by hand.
  json::Writer w;
  w.begin_object();
  w.key("terminalFont");
  w.string(s.terminalFont);
  w.key("terminalWeight");
  w.u64(s.terminalWeight);
  w.key("terminalSize");
  w.u64(s.terminalSize);
  w.key("uiScale");
  w.string(s.uiScale);
  w.key("idioma");
  w.string(s.idioma);
  w.key("idiomaResolvido");
  w.string(s.idiomaResolvido == Idioma::en ? "en" : "pt");
  w.end_object();
  return w.take();
}

Settings load_settings(store::Store& store) {
  // Stays null when the store fails, holds nothing or holds bad JSON; null is no object, so
  // `settings_from_json` then yields the defaults.
  nlohmann::json value;
  if (auto stored = store.get_app_state("settings"); stored && *stored) {
    if (auto parsed = json::parse(**stored)) value = std::move(*parsed);
  }
  return settings_from_json(value);
}

Resultado<Settings> save_settings(store::Store& store, const nlohmann::json& value) {
  // Cleaned before storing, so refused values and unknown keys never reach the store, and the
  // caller gets back what was really kept.
  Settings s = settings_from_json(value);
  if (auto saved = store.set_app_state("settings", serialize_settings(s)); !saved)
    return std::unexpected(saved.error());
  return s;
}

}  // namespace morvik::estado

namespace morvik::json {

std::string Codec<estado::Settings>::ts(TiposTs& tipos) {
  // The interface is declared only when the name is reserved here; the name is returned either
  // way, so other types can refer to it.
  if (tipos.reservar("Settings", typeid(estado::Settings))) {
    tipos.declarar("Settings",
                   "export interface Settings {\n  terminalFont: string;\n  terminalWeight: number;\n"
                   "  terminalSize: number;\n  uiScale: string;\n  idioma: string;\n"
                   "  idiomaResolvido: 'pt' | 'en';\n}");
  }
  return "Settings";
}

}  // namespace morvik::json
