/*
 * Builds the short texts of the limits display and reads one optional JSON string. Durations are
 * split into day, hour and minute counts, cut to the units worth showing and joined in the UI
 * language's style. Case changes share one ICU helper that goes through UTF-16 and back; the
 * capitalising functions split off the first code point and send the pieces through it.
 */
#include "core/usage/textos_limites.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik::usage {
namespace {

// Full Unicode case mapping of UTF-8 text (upper or lower).
std::string map_case(std::string_view text, bool upper) {
  if (text.empty()) return {};
  // One UTF-16 unit per input byte is enough, since no UTF-8 sequence decodes to more units than
  // it has bytes.
  std::u16string in(text.size(), u'\0');
  int32_t in_length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(in.data(), static_cast<int32_t>(in.size()), &in_length, text.data(), static_cast<int32_t>(text.size()),
                &status);
  // Text that is not valid UTF-8 comes back unchanged, as it does when a later step fails.
  if (U_FAILURE(status)) return std::string(text);
  // Case mapping can lengthen text, up to three units for one, so 5 units get room for 19.
  std::u16string out(static_cast<std::size_t>(in_length) * 3 + 4, u'\0');
  status = U_ZERO_ERROR;
  const int32_t out_length =
      upper ? u_strToUpper(out.data(), static_cast<int32_t>(out.size()), in.data(), in_length, "", &status)
            : u_strToLower(out.data(), static_cast<int32_t>(out.size()), in.data(), in_length, "", &status);
  if (U_FAILURE(status)) return std::string(text);
  // A UTF-16 unit needs at most three UTF-8 bytes; the spare room is cut off below.
  std::string utf8(static_cast<std::size_t>(out_length) * 3 + 4, '\0');
  int32_t utf8_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &utf8_length, out.data(), out_length, &status);
  if (U_FAILURE(status)) return std::string(text);
  utf8.resize(static_cast<std::size_t>(utf8_length));
  return utf8;
}

}  // namespace

std::vector<std::string> partes_duracao(const std::array<std::int64_t, 3>& contagens,
                                        const std::array<std::string_view, 3>& unidades, std::string_view separador,
                                        std::size_t primeira, std::size_t maximo) {
  std::vector<std::string> out;
  for (std::size_t i = primeira; i < 3 && out.size() < maximo; ++i) {
    out.push_back(std::to_string(contagens[i]) + std::string(separador) + std::string(unidades[i]));
  }
  return out;
}

std::string texto_duracao(std::int64_t segundos) {
  const std::int64_t s = segundos < 0 ? 0 : segundos;
  const std::array<std::int64_t, 3> counts{s / 86400, (s / 3600) % 24, (s / 60) % 60};
  // Starts at the largest unit that is not zero, or at minutes. 90061 s gives counts {1, 1, 1} and
  // starts at days, so two pieces make "1 d 1 h" and the minute is dropped; 59 s gives {0, 0, 0}
  // and "0 min". A zero after the first unit stays: 86400 s is "1 d 0 h".
  const std::size_t first = s >= 86400 ? 0 : counts[1] != 0 ? 1 : 2;
  const bool english = is_english();
  const std::array<std::string_view, 3> units{"d", "h", english ? "m" : "min"};
  std::string text;
  for (const std::string& piece : partes_duracao(counts, units, english ? "" : " ", first, 2)) {
    if (!text.empty()) text += ' ';
    text += piece;
  }
  return text;
}

std::string formatar_partes_duracao(const std::vector<std::pair<std::int64_t, std::string>>& partes) {
  std::string text;
  for (const auto& [count, unit] : partes) {
    text += std::to_string(count);
    text += unit;
  }
  return text;
}

std::string nome_grupo_antigravity(std::string_view palavra) {
  if (palavra.empty()) return {};
  std::size_t first_end = 0;
  UChar32 c = 0;
  // Moves first_end past one whole code point, so a multi-byte first letter is not cut. Only the
  // offset is used.
  U8_NEXT(palavra.data(), first_end, palavra.size(), c);
  (void)c;
  return map_case(palavra.substr(0, first_end), true) + map_case(palavra.substr(first_end), false);
}

std::string minusculas_unicode(std::string_view texto) { return map_case(texto, false); }

std::string primeira_maiuscula(std::string_view texto) {
  if (texto.empty()) return {};
  std::size_t first_end = 0;
  UChar32 c = 0;
  U8_NEXT(texto.data(), first_end, texto.size(), c);
  (void)c;
  return map_case(texto.substr(0, first_end), true) + std::string(texto.substr(first_end));
}

std::vector<std::string> coletar_grupos_antigravity(std::string_view cabecalho) {
  std::vector<std::string> out;
  for (std::string_view word : split_unicode_whitespace(cabecalho)) out.push_back(nome_grupo_antigravity(word));
  return out;
}

bool desserializar_valor_json(json::Reader& reader, std::optional<std::string>& out) {
  // Cleared first, so a value that is not a string, or a failed read, leaves no earlier text
  // behind.
  out.reset();
  if (reader.peek() == '"') {
    std::string text;
    if (!reader.read_string(text)) return false;
    out = std::move(text);
    return true;
  }
  std::string_view ignored;
  return reader.capture_value(ignored);
}

}  // namespace morvik::usage
