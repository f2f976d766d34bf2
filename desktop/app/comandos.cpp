#include "desktop/app/comandos.hpp"

#include <nlohmann/json.hpp>

#include <string_view>
#include <thread>

namespace morvik::app {

janela::CommandHandler startup_commands(janela::App& app, bool automation) {
  return [&app, automation](const janela::Invocation& call, janela::Responder responder) {
    const std::string_view name = call.command;
    if (name == "plataforma") {
      responder.resolve("\"linux\"");
    } else if (name == "recursos") {
      responder.resolve(R"({"maestro":true,"medidor":true,"uso":true,"anexos":true,"ditado":true})");
    } else if (name == "modo_teste") {
      responder.resolve("false");
    } else if (automation && name == "e2e_emitir") {
      const auto& args = call.args;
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
        for (std::uint64_t n = 0; n < count; ++n) app.emit(event, nlohmann::json{{"n", n}});
        responder.resolve(std::to_string(count));
      }).detach();
    } else {
      return false;
    }
    return true;
  };
}

}  // namespace morvik::app
