#pragma once
// What the page sees of a registered command: its argument keys and their
// types, and the type of its answer, taken from the registration itself.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/json.hpp"
#include "desktop/comandos/parametros.hpp"
#include "desktop/comandos/resposta.hpp"

namespace morvik::comandos {

struct Assinatura {
  std::vector<std::string_view> chaves;  // the arg<T> keys, in order
  // The arguments' types in key order and the answer's type, declaring the
  // named ones in `tipos`.
  void (*tipos)(json::TiposTs& tipos, std::vector<std::string>& argumentos, std::string& resposta) = nullptr;
};

namespace detail {

template <class P>
struct ArgDe {
  static constexpr bool is_arg = false;
};
template <class T>
struct ArgDe<Arg<T>> {
  static constexpr bool is_arg = true;
  using type = T;
};

// The page's type of what responder_com answers for a body's result.
template <class R>
struct RespostaTs {
  static std::string ts(json::TiposTs& tipos) { return json::Codec<R>::ts(tipos); }
};
// Nothing is answered as null, which the page takes as no value.
template <>
struct RespostaTs<void> {
  static std::string ts(json::TiposTs&) { return "void"; }
};
template <class T>
struct RespostaTs<Resultado<T>> {
  static std::string ts(json::TiposTs& tipos) { return RespostaTs<T>::ts(tipos); }
};
template <class T>
struct RespostaTs<Depois<T>> {
  static std::string ts(json::TiposTs& tipos) { return RespostaTs<T>::ts(tipos); }
};
template <class T>
struct RespostaTs<JsonDe<T>> {
  static std::string ts(json::TiposTs& tipos) { return json::Codec<T>::ts(tipos); }
};

template <class P>
using Passado = decltype(Parametro<P>::pass(std::declval<typename Parametro<P>::Guardado&>()));

template <class Body, class... Params>
using ResultadoDoCorpo = std::invoke_result_t<const Body&, Passado<Params>...>;

template <class Body, class... Params>
void tipos_da_assinatura(json::TiposTs& tipos, std::vector<std::string>& argumentos, std::string& resposta) {
  argumentos.clear();
  const auto um = [&]<class P>(std::type_identity<P>) {
    if constexpr (ArgDe<P>::is_arg) argumentos.push_back(json::Codec<typename ArgDe<P>::type>::ts(tipos));
  };
  (void)um;
  (um(std::type_identity<Params>{}), ...);
  resposta = RespostaTs<ResultadoDoCorpo<Body, Params...>>::ts(tipos);
}

}  // namespace detail

template <class Body, class... Params>
Assinatura assinatura_de(const Params&... params) {
  Assinatura out{{}, &detail::tipos_da_assinatura<Body, Params...>};
  const auto uma = [&]<class P>(const P& param) {
    if constexpr (detail::ArgDe<P>::is_arg) out.chaves.push_back(param.chave);
  };
  (void)uma;
  (uma(params), ...);
  return out;
}

}  // namespace morvik::comandos
