#include "desktop/paineis/historico.hpp"

#include <chrono>

#include "core/base/utf8.hpp"
#include "core/pty/history_end.hpp"

namespace morvik::paineis {
namespace {

// Assistant panes run the program's own helpers; their output is not kept.
constexpr std::string_view kAssistantPrefix = "assistente-";

// Agents finish writing their logs as they shut down: Claude Code appends a
// turn's answer to its session file a moment after the turn has ended, so a
// quit right after an answer would otherwise cost the resumed conversation
// that answer and the ledger its tokens. A program that ignores the hang-up
// holds the quit up no longer than this.
constexpr auto kHangUpGrace = std::chrono::seconds(2);

// The size a history without a recorded one was printed at, as a terminal's default.
constexpr std::uint16_t kUnknownCols = 80;
constexpr std::uint16_t kUnknownRows = 24;

// Store failures are ignored: the terminal ends all the same.
void save_output(store::Store& store, const std::string& pane, const std::string& bytes,
                 const std::optional<pty::TerminalSize>& size) {
  (void)store.save_scrollback(pane, bytes);
  if (size) (void)store.save_scrollback_size(pane, size->cols, size->rows);
}

}  // namespace

PtySpawnResult pty_running_reply(estado::AppState& st, const std::string& pane) {
  return {utf8_lossy(st.pty.terminal_snapshot(pane).value_or(std::string())), false};
}

Resultado<HistoricoPainel> pane_history(estado::AppState& st, const std::string& pane) {
  if (auto live = st.pty.terminal_snapshot(pane)) {
    const auto size = st.pty.terminal_size(pane);
    return HistoricoPainel{utf8_lossy(*live), size ? std::optional(size->cols) : std::nullopt,
                           size ? std::optional(size->rows) : std::nullopt};
  }
  std::optional<std::string> saved;
  std::optional<store::ScrollbackSize> saved_size;
  {
    auto store = st.store.lock();
    auto bytes = store->load_scrollback(pane);
    if (!bytes) return std::unexpected(bytes.error());
    auto size = store->load_scrollback_size(pane);
    if (!size) return std::unexpected(size.error());
    saved = std::move(*bytes);
    saved_size = *size;
  }
  HistoricoPainel out{std::string(), std::nullopt, std::nullopt};
  if (saved_size) {
    out.cols = saved_size->cols;
    out.rows = saved_size->rows;
  } else if (const auto last = st.pty.terminal_size(pane)) {
    out.cols = last->cols;
    out.rows = last->rows;
  }
  std::string text = saved.value_or(std::string());
  // A program that ended on the alternate screen would show the lines before
  // it only as a screen with no history above; its last screen goes below them.
  text += pty::closed_history_end(text, out.cols.value_or(kUnknownCols), out.rows.value_or(kUnknownRows));
  out.text = utf8_lossy(text);
  return out;
}

void release_pane_terminal(estado::AppState& st, Ui& ui, const std::string& pane, bool in_background) {
  release_pane_terminal(
      st,
      [&ui](const std::string& released, std::optional<agents::AgentState> state) {
        emit_agent_state(ui, released, state);
      },
      pane, in_background);
}

void release_pane_terminal(estado::AppState& st,
                           const std::function<void(const std::string&, std::optional<agents::AgentState>)>& on_state,
                           const std::string& pane, bool in_background) {
  if (auto bytes = st.pty.terminal_snapshot(pane)) {
    const auto size = st.pty.terminal_size(pane);
    auto store = st.store.lock();
    save_output(*store, pane, *bytes, size);
  }
  st.trackers.remove_tracker(pane);
  st.pending_sessions.lock()->erase(pane);
  st.launches.lock()->erase(pane);
  st.last_input.lock()->erase(pane);
  // Either way its agent may first be given its hang-up grace: the next
  // start in the pane waits for the close (wait_for_pane_closed).
  const auto rest = in_background ? kReleaseGrace : std::chrono::milliseconds(0);
  if (auto closing = st.pty.close_terminal_in_background(pane, rest)) {
    st.closing_terminals.lock()->insert_or_assign(pane, std::move(*closing));
  }
  if (on_state) on_state(pane, std::nullopt);
}

void wait_for_pane_closed(estado::AppState& st, const std::string& pane, std::chrono::milliseconds limit) {
  std::optional<std::shared_future<void>> closing;
  {
    auto held = st.closing_terminals.lock();
    const auto found = held->find(pane);
    if (found == held->end()) return;
    closing = found->second;
  }
  if (closing->wait_for(limit) != std::future_status::ready) return;
  auto held = st.closing_terminals.lock();
  if (const auto found = held->find(pane);
      found != held->end() && found->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    held->erase(found);
  }
}

void shutdown_cleanup(estado::AppState& st) {
  {
    auto store = st.store.lock();
    for (const auto& pane : st.pty.list_terminal_panes()) {
      if (pane.starts_with(kAssistantPrefix)) continue;
      auto bytes = st.pty.terminal_snapshot(pane);
      if (!bytes) continue;
      save_output(*store, pane, *bytes, st.pty.terminal_size(pane));
    }
  }
  st.pty.kill_all_terminals(kHangUpGrace);
  st.trackers.clear_trackers();
  st.pending_sessions.lock()->clear();
  st.launches.lock()->clear();
}

}  // namespace morvik::paineis
