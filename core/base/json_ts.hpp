#pragma once
// The TypeScript a page reads our JSON as. Every codec gives its type once,
// as `static std::string ts(TiposTs&)`; a named type (a record, an enum, a
// codec of its own) declares itself once in the TiposTs and answers its name.
#include <map>
#include <string>
#include <string_view>
#include <typeindex>

namespace morvik::json {

class TiposTs {
 public:
  // Whether `nome` still needs its declaration; the first call for a name
  // takes it for `tipo`, so a recursive type declares itself once. Two types
  // under one name throw std::logic_error.
  bool reservar(std::string_view nome, std::type_index tipo);
  void declarar(std::string_view nome, std::string declaracao);

  // Name -> "export ..." declaration, in name order.
  const std::map<std::string, std::string, std::less<>>& declaracoes() const { return declaracoes_; }

 private:
  std::map<std::string, std::string, std::less<>> declaracoes_;
  std::map<std::string, std::type_index, std::less<>> donos_;
};

// `tipo[]`, bracketed when `tipo` is a union.
std::string ts_lista(std::string_view tipo);

// A single-quoted TypeScript string literal.
std::string ts_literal(std::string_view texto);

}  // namespace morvik::json
