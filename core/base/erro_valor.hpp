#pragma once
#include <string>

// Apart from Resultado, so that code built without std::expected (the fuzz
// targets' compiler has none) can still name an error.
namespace morvik {

// An error as the user reads it: the text is already in the UI's language,
// because it may reach the UI, a file or a terminal unchanged. Callers that
// act differently on some errors branch on the kind, never on the text.
struct Erro {
  enum class Tipo {
    nao_encontrado,  // the file or program is not there
    ja_existe,       // the name is taken
    recusado,        // refused by a rule or a permission
    cortado,         // the input ended early, as a file still being written does
    fundo_demais,    // nested deeper than the reader follows
    outro,
  };

  std::string texto;
  Tipo tipo = Tipo::outro;

  bool operator==(const Erro&) const = default;
};

}  // namespace morvik
