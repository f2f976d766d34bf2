#pragma once
// The command frame: every call of a page goes through `Comandos::invoke`,
// which looks the name up in the fixed table, runs the command where the
// table says (the UI thread, the task pool or the blocking pool), decodes its
// parameters in order and answers with the body's result as JSON or with one
// error text.
//
// Registering a command (once, before the event loop serves calls; see
// desktop/app/registro_de_comandos.cpp for where each area's commands are added):
//
//   comandos.add("pty_resize",
//                [](estado::AppState& st, std::string pane, std::uint16_t cols, std::uint16_t rows) {
//                  return pty_resize(st, pane, cols, rows);   // Resultado<void>: null or the error
//                },
//                estado<estado::AppState>(), arg<std::string>("pane"), arg<std::uint16_t>("cols"),
//                arg<std::uint16_t>("rows"));
//
// The name must be in the table (desktop/comandos/tabela.cpp); the table fixes
// the thread, so the same line serves a UI-thread command and a task. The body
// takes the parameters in the order given and may return nothing, a value with
// a json::Codec, a JsonDe<T>, or a Resultado of either. The first parameter that
// fails to decode answers the call and the body is not called. A table name
// without a registered body answers "Command X not found", like an unknown name.
// A UI-thread body that must wait for something returns a Depois<R> and
// answers once it is in, never blocking the window.
// Each registration keeps the command's signature as the page sees it.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/base/thread_pool.hpp"
#include "desktop/comandos/assinatura.hpp"
#include "desktop/comandos/parametros.hpp"
#include "desktop/comandos/resposta.hpp"
#include "desktop/comandos/tabela.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::comandos {

using Corpo = std::function<void(const Chamada&, const janela::Responder&)>;

// The answer of a call whose body threw instead of returning, on the UI thread
// or on a pool; the process goes on. Like the frame's own failures it has one
// form.
inline constexpr std::string_view kTrabalhoInterrompido = "the command's job ended abnormally";

class Comandos {
 public:
  // `tarefas` and `bloqueantes` are the sizes of the two pools.
  Comandos(janela::App& app, std::size_t tarefas, std::size_t bloqueantes);
  // Lets the running tasks finish and joins both pools.
  ~Comandos();
  Comandos(const Comandos&) = delete;
  Comandos& operator=(const Comandos&) = delete;

  template <class Body, class... Params>
  void add(std::string_view nome, Body body, Params... params) {
    add_erased(nome, assinatura_de<Body>(params...),
               [body = std::move(body), params...](const Chamada& chamada, const janela::Responder& responder) {
                 run_body(chamada, responder, body, params...);
               });
  }

  // The dispatcher: true when it took the call (answered now for a UI-thread
  // command, later for a task), false for a name it does not know.
  bool invoke(const janela::Invocation& call, janela::Responder responder);

  bool registered(std::string_view nome) const { return corpos_.contains(std::string(nome)); }

  // The registered command's signature; null for a name without a body.
  const Assinatura* assinatura(std::string_view nome) const;

 private:
  void add_erased(std::string_view nome, Assinatura assinatura, Corpo corpo);

  template <class Body, class... Params>
  static void run_body(const Chamada& chamada, const janela::Responder& responder, const Body& body,
                       const Params&... params) {
    std::tuple<std::optional<typename Parametro<Params>::Guardado>...> held;
    std::string erro;
    const auto decode_all = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (decode_one(chamada, std::get<I>(std::tie(params...)), std::get<I>(held), erro) && ...);
    };
    if (!decode_all(std::index_sequence_for<Params...>{})) {
      responder.reject(std::move(erro));
      return;
    }
    const auto call_body = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return body(Parametro<Params>::pass(*std::get<I>(held))...);
    };
    using Result = decltype(call_body(std::index_sequence_for<Params...>{}));
    if constexpr (std::is_void_v<Result>) {
      call_body(std::index_sequence_for<Params...>{});
      responder.resolve("null");
    } else if constexpr (is_depois_v<Result>) {
      call_body(std::index_sequence_for<Params...>{}).responder(responder, chamada.pendentes);
    } else {
      responder_com(responder, call_body(std::index_sequence_for<Params...>{}));
    }
  }

  template <class P, class H>
  static bool decode_one(const Chamada& chamada, const P& param, std::optional<H>& slot, std::string& erro) {
    auto decoded = Parametro<P>::decode(chamada, param);
    if (!decoded) {
      erro = std::move(decoded.error().texto);
      return false;
    }
    slot.emplace(std::move(*decoded));
    return true;
  }

  struct Registrado {
    Execucao execucao;
    Assinatura assinatura;
    Corpo corpo;
  };

  janela::App& app_;
  std::unordered_map<std::string, Registrado> corpos_;
  // Ends after the pools, so that a job they finish may still answer.
  std::shared_ptr<Pendentes> pendentes_ = std::make_shared<Pendentes>();
  ThreadPool tarefas_;
  ThreadPool bloqueantes_;
};

}  // namespace morvik::comandos
