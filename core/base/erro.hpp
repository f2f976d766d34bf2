#pragma once
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "core/base/erro_valor.hpp"

namespace morvik {

// A result that cannot be dropped by accident: a call whose failure does not
// matter says so with a commented `(void)`. Only the attribute is added, so
// it converts to and from std::expected<T, Erro> as before.
template <typename T>
class [[nodiscard]] Resultado : public std::expected<T, Erro> {
 public:
  using std::expected<T, Erro>::expected;
  Resultado(const std::expected<T, Erro>& other) : std::expected<T, Erro>(other) {}
  Resultado(std::expected<T, Erro>&& other) : std::expected<T, Erro>(std::move(other)) {}

  // Comparisons go to std::expected's, which would otherwise take a second
  // Resultado for a value to compare with.
  friend bool operator==(const Resultado& a, const Resultado& b) { return base(a) == base(b); }
  template <typename U>
  requires(!std::is_base_of_v<std::expected<T, Erro>, U>) friend bool operator==(const Resultado& a, const U& b) {
    return base(a) == b;
  }

 private:
  static const std::expected<T, Erro>& base(const Resultado& r) { return r; }
};

inline std::unexpected<Erro> falha(std::string texto, Erro::Tipo tipo = Erro::Tipo::outro) {
  return std::unexpected(Erro{std::move(texto), tipo});
}

}  // namespace morvik
