/*
 * Turns control and invisible formatting characters into spaces; the trimming form does so first,
 * so that spaces made at the ends are trimmed too.
 */
#include "core/coordenacao/limpeza.hpp"

#include "core/base/utf8.hpp"

namespace morvik::coordenacao {
namespace {

bool is_replaced(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string limpar_controles(std::string_view text) { return replace_code_points(text, is_replaced, " "); }

std::string limpar_e_aparar(std::string_view text) {
  // The copy is made while the temporary that the trimmed view points into still exists.
  return std::string(trim_unicode_whitespace(limpar_controles(text)));
}

}  // namespace morvik::coordenacao
