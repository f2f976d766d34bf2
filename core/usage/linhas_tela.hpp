#pragma once
#include <string_view>
#include <vector>

namespace morvik::usage {

// The lines of a screen text, split at line feeds, each without the carriage
// return before its line feed.
inline std::vector<std::string_view> linhas_da_tela(std::string_view texto) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t fim = texto.find('\n');
    std::string_view linha = texto.substr(0, fim);
    if (fim != std::string_view::npos && linha.ends_with('\r')) linha.remove_suffix(1);
    out.push_back(linha);
    if (fim == std::string_view::npos) return out;
    texto.remove_prefix(fim + 1);
  }
}

}  // namespace morvik::usage
