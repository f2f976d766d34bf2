#include "core/coordenacao/identidade.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik::coordenacao {
namespace {

// The variable's value, trimmed, when it is set and valid UTF-8.
std::optional<std::string_view> texto_da_variavel(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return trim_unicode_whitespace(value);
}

// Decimal digits only, after an optional sign the caller allows.
template <class T>
std::optional<T> parse_decimal(std::string_view text, bool allow_minus) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (negative) {
    if (magnitude != 0) return std::nullopt;  // only "-0" is not negative
    return T{0};
  }
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
  return static_cast<T>(magnitude);
}

}  // namespace

std::optional<IdentidadeTarefa> identidade_da_tarefa() {
  const char* projeto = std::getenv("MORVIK_PROJETO");
  if (projeto == nullptr || *projeto == '\0') return std::nullopt;
  const auto missao_texto = texto_da_variavel("MORVIK_MISSAO");
  if (!missao_texto) return std::nullopt;
  const auto missao = parse_decimal<std::int64_t>(*missao_texto, true);
  if (!missao) return std::nullopt;
  IdentidadeTarefa identidade{projeto, *missao, 0};
  if (const auto tarefa_texto = texto_da_variavel("MORVIK_TAREFA")) {
    identidade.tarefa = parse_decimal<std::uint32_t>(*tarefa_texto, false).value_or(0);
  }
  return identidade;
}

void idioma_do_ambiente() { set_global_language(english_from_morvik_idioma()); }

}  // namespace morvik::coordenacao
