/*
 * Decides whether a text can be passed on as a model name, and words the refusal in the UI
 * language.
 */
#include "core/base/nome_do_modelo.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik {
namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Removing the control characters changes the text only when it holds one.
bool holds_control(std::string_view text) { return replace_code_points(text, is_control, "") != text; }

bool holds_white_space(std::string_view text) {
  const auto pieces = split_unicode_whitespace(text);
  // Text without blanks comes back as one piece equal to itself. " sonnet" also gives one piece,
  // but a shorter one, hence the comparison.
  return !text.empty() && (pieces.size() != 1 || pieces.front() != text);
}

}  // namespace

Resultado<void> check_model_name(std::string_view modelo) {
  if (!modelo.starts_with('-') && !holds_control(modelo) && !holds_white_space(modelo)) return {};
  // Quoted as JSON, so a control character shows as its escape.
  return falha(
      fmt::format(fmt::runtime(tr("modelo {} recusado: um nome de modelo não começa com \"-\" nem tem espaços ou "
                                  "caracteres de controle",
                                  "model {} refused: a model name does not start with \"-\" and holds no blanks or "
                                  "control characters")),
                  nlohmann::json(utf8_lossy(modelo)).dump()));
}

}  // namespace morvik
