/*
 * Reads from the environment which project, mission and task the process works for, and sets its
 * language. A bad project or mission gives no identity at all, while a bad task only falls back to
 * 0.
 */
#include "core/coordenacao/identidade.hpp"

#include <cstdlib>
#include <string_view>

#include "core/base/ascii.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik::coordenacao {
namespace {

// The variable's value, trimmed, when it is set and valid UTF-8.
std::optional<std::string_view> texto_da_variavel(const char* name) {
  // The returned view points into the environment's own storage, so it must be used before the
  // variable changes.
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return trim_unicode_whitespace(value);
}

}  // namespace

std::optional<IdentidadeTarefa> identidade_da_tarefa() {
  // Taken as it stands: unlike the numbers, the path is neither trimmed nor checked for UTF-8.
  const char* projeto = std::getenv("MORVIK_PROJETO");
  if (projeto == nullptr || *projeto == '\0') return std::nullopt;
  const auto missao_texto = texto_da_variavel("MORVIK_MISSAO");
  if (!missao_texto) return std::nullopt;
  // "-0" still names mission 0; any other minus is no mission.
  const auto missao = parse_decimal<std::int64_t>(*missao_texto, true);
  if (!missao || *missao < 0) return std::nullopt;
  IdentidadeTarefa identidade{projeto, *missao, 0};
  if (const auto tarefa_texto = texto_da_variavel("MORVIK_TAREFA")) {
    identidade.tarefa = parse_decimal<std::uint32_t>(*tarefa_texto, false).value_or(0);
  }
  return identidade;
}

void idioma_do_ambiente() { set_global_language(english_from_morvik_idioma()); }

}  // namespace morvik::coordenacao
