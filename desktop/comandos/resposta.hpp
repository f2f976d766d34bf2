#pragma once
#include <string>
#include <type_traits>
#include <utility>

#include "core/base/erro.hpp"
#include "core/base/json.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::comandos {

// A result its body already wrote as the JSON text of a T.
template <class T>
struct JsonDe {
  std::string texto;
};

template <class T>
inline constexpr bool is_resultado_v = false;
template <class T>
inline constexpr bool is_resultado_v<Resultado<T>> = true;

// Answers the call with what a body returned: nothing as null, a value as its
// JSON, an error as its text. A value that cannot be written fails the call
// with "JSON error: {}".
template <class T>
void responder_com(const janela::Responder& responder, JsonDe<T> valor) {
  responder.resolve(std::move(valor.texto));
}

template <class T>
void responder_com(const janela::Responder& responder, T valor) {
  if constexpr (is_resultado_v<T>) {
    if (!valor) {
      responder.reject(std::move(valor.error().texto));
    } else if constexpr (std::is_void_v<typename T::value_type>) {
      responder.resolve("null");
    } else {
      responder_com(responder, std::move(*valor));
    }
  } else if constexpr (json::write_may_fail<T>()) {
    auto texto = json::to_text(valor);
    if (texto) {
      responder.resolve(std::move(*texto));
    } else {
      responder.reject("JSON error: " + texto.error().texto);
    }
  } else {
    responder.resolve(json::to_text(valor));
  }
}

}  // namespace morvik::comandos
