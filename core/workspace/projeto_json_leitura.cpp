/*
 * Reads the text of a project file in one json::Reader pass and hands back the raw members the
 * caller asked for. read_members walks the keys and fills the result; when it stops on a fault,
 * the reader still holds the error, which fault_text words in the UI language. A syntax fault
 * fails the whole text, even inside a skipped value, while a repeated key loses only its own
 * value.
 */
#include "core/workspace/projeto_json_leitura.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/base/idioma.hpp"
#include "core/base/json_reader.hpp"

namespace morvik::workspace {
namespace {

// Serves both as the expectation given to the reader and as the ending fault_text looks for, so
// the two must stay equal.
constexpr std::string_view kObjeto = "a JSON object";

// The reader's fixed syntax messages in Portuguese; a message not listed
// (a refusal that names a value) stays as the reader wrote it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kFalhas{{
    {"EOF while parsing a value", "o arquivo acaba antes de um valor"},
    {"EOF while parsing a string", "o arquivo acaba dentro de um texto"},
    {"EOF while parsing a list", "o arquivo acaba dentro de uma lista"},
    {"EOF while parsing an object", "o arquivo acaba dentro de um objeto"},
    {"expected value", "esperava um valor"},
    {"expected ident", "esperava true, false ou null"},
    {"expected `,` or `]`", "esperava `,` ou `]`"},
    {"expected `,` or `}`", "esperava `,` ou `}`"},
    {"expected `:`", "esperava `:`"},
    {"key must be a string", "a chave precisa ser um texto entre aspas"},
    {"trailing characters", "há texto depois do objeto"},
    {"trailing comma", "vírgula sobrando"},
    {"invalid number", "número inválido"},
    {"number out of range", "número fora do intervalo"},
    {"invalid escape", "escape inválido"},
    {"invalid unicode code point", "código unicode inválido"},
    {"control character (\\u0000-\\u001F) found while parsing a string", "caractere de controle dentro de um texto"},
    {"recursion limit exceeded", "aninhamento fundo demais"},
    {"lone leading surrogate in hex escape", "escape \\u com metade de um par"},
}};

std::string fault_text(const json::ReadError& error) {
  if (is_english()) return error.text();
  std::string message = error.message;
  const auto known = std::find_if(kFalhas.begin(), kFalhas.end(), [&](const auto& f) { return f.first == message; });
  if (known != kFalhas.end()) {
    message = known->second;
  } else if (message.starts_with("invalid type: ") && message.ends_with(kObjeto)) {
    // The message also names the type found, so it is matched by its two ends: "[1]" gives
    // "invalid type: sequence, expected a JSON object" and lands here.
    message = "o arquivo precisa ser um objeto JSON";
  }
  if (error.line == 0) return message;
  return fmt::format("{} na linha {}, coluna {}", message, error.line, error.column);
}

bool read_members(json::Reader& r, std::span<const std::string_view> conhecidos, CamposDoProjetoJson& out) {
  if (!r.begin_object(kObjeto)) return false;
  std::vector<std::string> vistos;
  std::string key;
  bool more = false;
  // The loop ends at the closing brace and on a fault alike; failed() in the return below tells
  // them apart.
  while (r.next_key(key, more) && more) {
    if (!r.colon()) return false;
    if (std::find(conhecidos.begin(), conhecidos.end(), key) == conhecidos.end()) {
      if (!r.skip_value()) return false;
      continue;
    }
    nlohmann::json value;
    if (!r.read_value(value)) return false;
    // A third occurrence finds the value already erased and the name already listed, so it changes
    // nothing.
    if (std::find(vistos.begin(), vistos.end(), key) != vistos.end()) {
      out.valores.erase(key);
      if (std::find(out.repetidos.begin(), out.repetidos.end(), key) == out.repetidos.end()) {
        out.repetidos.push_back(key);
      }
      continue;
    }
    // Recorded before the null check, so a null followed by a value still counts as a repeat and
    // the key stays absent.
    vistos.push_back(key);
    if (!value.is_null()) out.valores.emplace(key, std::move(value));
  }
  return !r.failed() && r.end_object() && r.finish();
}

}  // namespace

Resultado<CamposDoProjetoJson> ler_campos_do_projeto_json(std::string_view text,
                                                          std::span<const std::string_view> conhecidos) {
  json::Reader reader(text);
  CamposDoProjetoJson out;
  if (!read_members(reader, conhecidos, out)) return falha(fault_text(reader.error()));
  return out;
}

}  // namespace morvik::workspace
