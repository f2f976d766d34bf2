#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

// The calls whose answer comes later (`Depois`), kept by the frame: the
// frame's end answers those still open, and an answer given after it
// reaches nobody.
class Pendentes {
 public:
  // Thread: any.
  std::uint64_t guardar(janela::Responder responder) {
    std::lock_guard lock(mutex_);
    chamadas_.emplace(++ultima_, std::move(responder));
    return ultima_;
  }
  // Thread: any.
  std::optional<janela::Responder> tirar(std::uint64_t chamada) {
    std::lock_guard lock(mutex_);
    auto found = chamadas_.extract(chamada);
    if (found.empty()) return std::nullopt;
    return std::move(found.mapped());
  }

 private:
  std::mutex mutex_;
  std::uint64_t ultima_ = 0;
  std::map<std::uint64_t, janela::Responder> chamadas_;
};

// A UI-thread body's result that is either at hand or given later: the body
// returns `mais_tarde` with what sets the work going, which gets the function
// that answers the call (from any thread, at most once).
template <class R>
class Depois {
 public:
  using Responde = std::function<void(R)>;

  // Implicit: a body returns its R as it would without waiting.
  Depois(R agora) : agora_(std::move(agora)) {}
  static Depois mais_tarde(std::function<void(Responde)> comecar) { return Depois(std::move(comecar)); }

  void responder(const janela::Responder& responder, const std::shared_ptr<Pendentes>& pendentes) && {
    if (agora_) {
      responder_com(responder, std::move(*agora_));
      return;
    }
    const std::uint64_t chamada = pendentes->guardar(responder);
    try {
      comecar_([pendentes = std::weak_ptr(pendentes), chamada](R valor) {
        const auto vivos = pendentes.lock();
        if (!vivos) return;
        if (auto responder = vivos->tirar(chamada)) responder_com(*responder, std::move(valor));
      });
    } catch (...) {
      // The frame answers a start that threw; the call is not kept for later.
      pendentes->tirar(chamada);
      throw;
    }
  }

 private:
  explicit Depois(std::function<void(Responde)> comecar) : comecar_(std::move(comecar)) {}

  std::optional<R> agora_;
  std::function<void(Responde)> comecar_;
};

template <class T>
inline constexpr bool is_depois_v = false;
template <class T>
inline constexpr bool is_depois_v<Depois<T>> = true;

}  // namespace morvik::comandos
