#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/agents/tracker.hpp"
#include "core/base/evento.hpp"
#include "core/base/json_record.hpp"
#include "desktop/estado/evento_do_agente.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::paineis {

// What the pane code tells the user: events to every window and desktop
// notifications. Callable from any thread; neither ever blocks or fails
// towards the caller.
class Ui {
 public:
  virtual ~Ui() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  virtual void notify(std::string title, std::string body) = 0;
};

// The running application's windows. Notifications are shown from the UI
// thread; one that cannot be shown is logged. Once the application is gone,
// both are dropped.
class AppUi final : public Ui {
 public:
  explicit AppUi(std::shared_ptr<janela::AnyThreadApp> app) : app_(std::move(app)) {}
  explicit AppUi(const janela::App& app) : AppUi(app.any_thread()) {}
  void emit(std::string_view event, std::string payload_json) override;
  void notify(std::string title, std::string body) override;

 private:
  std::shared_ptr<janela::AnyThreadApp> app_;
};

// What a pane's terminal printed, and that it ended with its exit code (and
// whether its agent's session failed to resume).
struct SaidaDoPainel {
  std::string pane;
  std::string text;
};
struct FimDoPainel {
  int code = 0;
  std::string pane;
  bool retomadaFalhou = false;
};
// Why a pane's start waits, shown in the pane until the start's answer.
struct EsperaDoPainel {
  std::string pane;
  std::string text;
};
inline constexpr Evento<SaidaDoPainel> kSaidaDoPainel{"pty-output"};
inline constexpr Evento<FimDoPainel> kFimDoPainel{"pty-exit"};
inline constexpr Evento<EsperaDoPainel> kEsperaDoPainel{"pty-waiting"};

// "agent-state" {pane, state}; no state tells the UI the pane has no agent.
void emit_agent_state(Ui& ui, const std::string& pane, std::optional<agents::AgentState> state);

// A line of Morvik's own in a pane's terminal, set apart from the program's
// output.
std::string pane_notice_line(std::string_view text);

// Shows a line of Morvik's own in the pane, as output the program did not
// print: the pane's program never sees it.
void emit_pane_notice(Ui& ui, const std::string& pane, std::string_view text);

// The `agent_states` answer: one member per tracked pane, its state's text.
std::string agent_states_to_json(const std::map<std::string, agents::AgentState>& states);

// Untyped payloads write their members in key order; text that is not UTF-8
// is replaced rather than refused.
std::string payload_text(const nlohmann::json& payload);

}  // namespace morvik::paineis

template <>
struct morvik::json::Record<morvik::paineis::SaidaDoPainel> {
  using T = morvik::paineis::SaidaDoPainel;
  static constexpr std::string_view name = "SaidaDoPainel";
  static constexpr auto fields = std::tuple{json::required("pane", &T::pane), json::required("text", &T::text)};
};

template <>
struct morvik::json::Record<morvik::paineis::EsperaDoPainel> {
  using T = morvik::paineis::EsperaDoPainel;
  static constexpr std::string_view name = "EsperaDoPainel";
  static constexpr auto fields = std::tuple{json::required("pane", &T::pane), json::required("text", &T::text)};
};

template <>
struct morvik::json::Record<morvik::paineis::FimDoPainel> {
  using T = morvik::paineis::FimDoPainel;
  static constexpr std::string_view name = "FimDoPainel";
  static constexpr auto fields = std::tuple{json::required("code", &T::code), json::required("pane", &T::pane),
                                            json::required("retomadaFalhou", &T::retomadaFalhou)};
};
