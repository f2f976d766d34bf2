#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::git {

// One word of a command as sh reads it, quotes and escapes taken off.
struct PalavraDoComando {
  std::string texto{};
  // For fnmatch, with the quoted characters escaped; empty when no
  // character of the word is a pattern sh expands.
  std::string padrao{};
};

// The words sh makes of a command a setting names, so what runs can be bound
// to files. A command substitution, a variable, a brace expansion or an
// unclosed quote make words no file can stand for, and a change of folder
// (cd, pushd) or a shell's -c text make files the words do not name: an
// error saying why.
Resultado<std::vector<PalavraDoComando>> palavras_do_comando(std::string_view comando);

}  // namespace morvik::git
