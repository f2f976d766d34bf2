#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/base/erro.hpp"
#include "core/base/json.hpp"
#include "desktop/janela/app.hpp"

// The parameters a command body takes, in the order the body takes them:
//   app_handle            the calling window's application (janela::App&)
//   calling_window        the label of the window whose page called, as std::string
//   estado<AppState>()    a managed object by type, passed as AppState&
//   arg<T>("key")         a JSON argument decoded as T (std::optional<T>: absent or null is none)
namespace morvik::comandos {

struct AppHandle {};
inline constexpr AppHandle app_handle{};

struct CallingWindow {};
inline constexpr CallingWindow calling_window{};

template <class S>
struct Estado {
  std::string_view nome;  // as the frame's text names the parameter: "st", "lim"
};
template <class S>
constexpr Estado<S> estado(std::string_view nome = "st") {
  return {nome};
}

template <class T>
struct Arg {
  std::string_view chave;
};
template <class T>
constexpr Arg<T> arg(std::string_view chave) {
  return {chave};
}

class Pendentes;

// What one call hands its parameters, and where a later answer is kept.
struct Chamada {
  janela::App& app;
  const janela::Invocation& invocation;
  const std::shared_ptr<Pendentes>& pendentes;
};

template <class P>
struct Parametro;

template <>
struct Parametro<AppHandle> {
  using Guardado = janela::App*;
  static Resultado<Guardado> decode(const Chamada& chamada, AppHandle) { return &chamada.app; }
  static janela::App& pass(Guardado& held) { return *held; }
};

template <>
struct Parametro<CallingWindow> {
  using Guardado = std::string;
  static Resultado<Guardado> decode(const Chamada& chamada, CallingWindow) { return chamada.invocation.label; }
  static std::string pass(Guardado& held) { return std::move(held); }
};

template <class S>
struct Parametro<Estado<S>> {
  using Guardado = std::shared_ptr<S>;
  static Resultado<Guardado> decode(const Chamada& chamada, Estado<S> p) {
    if (auto state = chamada.app.managed().template get<S>()) return state;
    return falha(fmt::format(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command", p.nome,
        chamada.invocation.command));
  }
  static S& pass(Guardado& held) { return *held; }
};

template <class T>
struct Parametro<Arg<T>> {
  using Guardado = T;
  static Resultado<Guardado> decode(const Chamada& chamada, Arg<T> p) {
    return json::decode_command_arg<T>(chamada.invocation.command, p.chave, chamada.invocation.args);
  }
  static T pass(Guardado& held) { return std::move(held); }
};

}  // namespace morvik::comandos
