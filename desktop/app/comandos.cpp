/*
 * Chains the steps a page's command goes through: under automation the one command answered here,
 * then the sharing window's filter, which receives the frame's invoke as the step to continue
 * with. Both app and frame are captured by reference and must outlive the returned handler.
 */
#include "desktop/app/comandos.hpp"

#include <nlohmann/json.hpp>

#include <string_view>
#include <thread>

#include "core/base/thread_body.hpp"
#include "desktop/comandos/compartilhar.hpp"

namespace morvik::app {
namespace {

bool e2e_emitir(janela::App& app, const janela::Invocation& call, janela::Responder responder) {
  const auto& args = call.args;
  // A field that is absent or of another type becomes an empty name or a count of zero; a negative
  // or fractional vezes also counts as zero.
  const std::string event = args.is_object() && args.value("evento", nlohmann::json()).is_string()
                                ? args["evento"].get<std::string>()
                                : std::string();
  const auto count = args.is_object() && args.value("vezes", nlohmann::json()).is_number_unsigned()
                         ? args["vezes"].get<std::uint64_t>()
                         : 0;
  if (event.empty()) {
    responder.reject("e2e_emitir: evento");
    return true;
  }
  std::thread([&app, event, count, responder] {
    run_thread_body("app_lib", "e2e_emitir", [&] {
      // With vezes 3 this emits n as 0, 1 and 2, then resolves with 3.
      for (std::uint64_t n = 0; n < count; ++n) app.emit(event, nlohmann::json{{"n", n}});
      responder.resolve(std::to_string(count));
    });
  }).detach();
  return true;
}

}  // namespace

janela::CommandHandler command_handler(janela::App& app, comandos::Comandos& frame, bool automation) {
  return [&app, &frame, automation](const janela::Invocation& call, janela::Responder responder) {
    if (automation && call.command == "e2e_emitir") return e2e_emitir(app, call, std::move(responder));
    return comandos::sharing_window_filter(
        app, call, std::move(responder),
        [&frame](const janela::Invocation& passed, janela::Responder r) { return frame.invoke(passed, std::move(r)); });
  };
}

}  // namespace morvik::app
