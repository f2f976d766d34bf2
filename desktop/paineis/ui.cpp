/*
 * Builds the JSON payloads for pane events and hands them to whichever Ui the caller passed; AppUi
 * forwards them to the running application.
 */
#include "desktop/paineis/ui.hpp"

#include "core/base/log.hpp"

namespace morvik::paineis {

void AppUi::emit(std::string_view event, std::string payload_json) { app_->emit(event, std::move(payload_json)); }

void AppUi::notify(std::string title, std::string body) {
  // The closure owns both strings, since it may run after this call has returned.
  app_->on_ui_thread([title = std::move(title), body = std::move(body)](janela::App& app) {
    if (auto shown = app.windows().notify(title, body); !shown) {
      log::warn("app_lib", "notificação não enviada: {}", shown.error().texto);
    }
  });
}

std::string payload_text(const nlohmann::json& payload) {
  // The default strict handler would throw on invalid UTF-8; indent -1 keeps the JSON on one line.
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void emit_agent_state(Ui& ui, const std::string& pane, std::optional<agents::AgentState> state) {
  // Starts as null so the key is present even without an agent.
  nlohmann::json payload{{"pane", pane}, {"state", nullptr}};
  if (state) payload["state"] = std::string(agents::agent_state_name(*state));
  ui.emit(estado::kEstadoDoAgente, payload_text(payload));
}

std::string pane_notice_line(std::string_view text) {
  // The leading line break leaves any half-written line; the final reset stops the yellow from
  // colouring later output.
  return "\r\n\x1b[33m[Morvik] " + std::string(text) + "\x1b[0m\r\n";
}

void emit_pane_notice(Ui& ui, const std::string& pane, std::string_view text) {
  ui.emit(kSaidaDoPainel, payload_text({{"pane", pane}, {"text", pane_notice_line(text)}}));
}

std::string agent_states_to_json(const std::map<std::string, agents::AgentState>& states) {
  // Made an object explicitly, so an empty map gives {} and not null.
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [pane, state] : states) out[pane] = std::string(agents::agent_state_name(state));
  return payload_text(out);
}

}  // namespace morvik::paineis
