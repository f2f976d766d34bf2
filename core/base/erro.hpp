#pragma once
#include <expected>
#include <string>
#include <utility>

namespace morvik {

// An error as the user reads it: the text is already in the UI's language,
// because it may reach the UI, a file or a terminal unchanged.
struct Erro {
  std::string texto;

  bool operator==(const Erro&) const = default;
};

template <typename T>
using Resultado = std::expected<T, Erro>;

inline std::unexpected<Erro> falha(std::string texto) {
  return std::unexpected(Erro{std::move(texto)});
}

}  // namespace morvik
