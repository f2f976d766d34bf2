/*
 * Holds the named TypeScript declarations and spells list types and string literals; a name is
 * first reserved for its C++ type, and only the caller that gets true back has a declaration left
 * to add.
 */
#include "core/base/json_ts.hpp"

#include <stdexcept>

namespace morvik::json {

bool TiposTs::reservar(std::string_view nome, std::type_index tipo) {
  const auto [found, novo] = donos_.try_emplace(std::string(nome), tipo);
  if (!novo && found->second != tipo) throw std::logic_error("two JSON types named " + std::string(nome));
  return novo;
}

void TiposTs::declarar(std::string_view nome, std::string declaracao) {
  declaracoes_.insert_or_assign(std::string(nome), std::move(declaracao));
}

std::string ts_lista(std::string_view tipo) {
  // Without the parentheses the suffix would bind to the last member alone: `a | b[]` instead of
  // `(a | b)[]`.
  if (tipo.find(" | ") != std::string_view::npos) return "(" + std::string(tipo) + ")[]";
  return std::string(tipo) + "[]";
}

std::string ts_literal(std::string_view texto) {
  std::string out = "'";
  for (const char c : texto) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace morvik::json
