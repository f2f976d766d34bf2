#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "core/agents/tracker.hpp"
#include "core/base/erro.hpp"
#include "core/base/json_record.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/ui.hpp"

namespace morvik::paineis {

// What a pane shows before its live output: the text its terminal holds so
// far, whether this call started that terminal, and the exit code of a
// process that already ended (an assistant's run over before the page came).
struct PtySpawnResult {
  std::string history;
  bool started = false;
  std::optional<std::uint32_t> code = std::nullopt;

  bool operator==(const PtySpawnResult&) const = default;
};

// A pane's history with its size markers, and the size it was last shown at.
struct HistoricoPainel {
  std::string text;
  std::optional<std::uint16_t> cols;
  std::optional<std::uint16_t> rows;

  bool operator==(const HistoricoPainel&) const = default;
};

// The live terminal's scrollback (invalid UTF-8 replaced), started false.
PtySpawnResult pty_running_reply(estado::AppState& st, const std::string& pane);

// The live terminal's history and size, else what the store kept for the
// pane; a store failure answers its text.
Resultado<HistoricoPainel> pane_history(estado::AppState& st, const std::string& pane);

// How long a terminal ended in the background gives the rest of its
// processes before they are killed.
inline constexpr std::chrono::milliseconds kReleaseGrace{1500};

// Saves the pane's scrollback and size, forgets what the state keeps about
// its agent, ends its terminal (after its agent's hang-up grace; the rest of
// its processes now, or after kReleaseGrace when `in_background`) and tells
// the UI the pane has no agent state; wait_for_pane_closed waits for the end. The pane id stays valid for a new start.
// Never fails.
void release_pane_terminal(estado::AppState& st, Ui& ui, const std::string& pane, bool in_background);
// The same, telling `on_state` instead of the UI.
void release_pane_terminal(estado::AppState& st,
                           const std::function<void(const std::string&, std::optional<agents::AgentState>)>& on_state,
                           const std::string& pane, bool in_background);

// Waits, at most `limit`, until the processes of a terminal the pane ended in
// the background are gone.
void wait_for_pane_closed(estado::AppState& st, const std::string& pane, std::chrono::milliseconds limit);

// Before the process goes: every live pane's output and size saved (the
// assistants' panes excepted), every terminal ended without an exit report,
// and the agent bookkeeping emptied. The saved agent sessions stay, so the
// next start resumes them. May run more than once.
void shutdown_cleanup(estado::AppState& st);

}  // namespace morvik::paineis

template <>
struct morvik::json::Record<morvik::paineis::PtySpawnResult> {
  using T = morvik::paineis::PtySpawnResult;
  static constexpr std::string_view name = "PtySpawnResult";
  static constexpr auto fields = std::tuple{json::required("history", &T::history),
                                            json::required("started", &T::started),
                                            json::optional("code", &T::code).left_out_when_empty()};
};

template <>
struct morvik::json::Record<morvik::paineis::HistoricoPainel> {
  using T = morvik::paineis::HistoricoPainel;
  static constexpr std::string_view name = "HistoricoPainel";
  static constexpr auto fields =
      std::tuple{json::required("text", &T::text), json::optional("cols", &T::cols), json::optional("rows", &T::rows)};
};
