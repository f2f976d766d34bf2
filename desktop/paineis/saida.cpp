/*
 * Splits terminal events by kind. Printed text goes through the agent tracker and then into the
 * coalescer. An exit runs in a fixed order: waiting output, history, bookkeeping, then the UI
 * events built from what the clean-up returned. The two exit helpers work on the shared
 * application state and are skipped when there is none.
 */
#include "desktop/paineis/saida.hpp"

#include <utility>
#include <variant>

namespace morvik::paineis {
namespace {

void on_output(estado::AppState* st, Ui& ui, OutputCoalescer& outputs, pty::PtyOutput output) {
  std::optional<agents::AgentState> changed;
  // The tracker has to read the text here, because the next line moves it into the coalescer.
  if (st != nullptr) changed = st->trackers.on_output(output.pane, agents::tracker_now_ms(st->clock), output.text);
  outputs.output(output.pane, std::move(output.text));
  if (changed) emit_agent_state(ui, output.pane, *changed);
}

void on_exit(estado::AppState* st, Ui& ui, OutputCoalescer& outputs, const pty::PtyExit& exit) {
  outputs.flush(exit.pane);
  // Without application state this keeps its defaults: the exit event reports no failed resume and
  // no agent state follows.
  ExitCleanup cleanup;
  if (st != nullptr) {
    st->assistant_runs.ended(exit.pane, exit.scrollback, exit.code);
    save_pane_history_on_exit(*st, exit.pane, exit.scrollback);
    cleanup = pane_exit_cleanup(*st, exit.pane);
  }
  ui.emit(kFimDoPainel,
          payload_text({{"code", exit.code}, {"pane", exit.pane}, {"retomadaFalhou", cleanup.resume_failed}}));
  if (cleanup.announce) emit_agent_state(ui, exit.pane, *cleanup.announce);
}

}  // namespace

void on_pty_event(estado::AppState* st, Ui& ui, OutputCoalescer& outputs, pty::PtyEvent event) {
  if (auto* output = std::get_if<pty::PtyOutput>(&event)) {
    on_output(st, ui, outputs, std::move(*output));
  } else {
    on_exit(st, ui, outputs, std::get<pty::PtyExit>(event));
  }
}

void save_pane_history_on_exit(estado::AppState& st, const std::string& pane, const std::string& scrollback) {
  const bool owned = st.pane_roles.lock()->contains(pane);
  // Held until the function returns, so the store lock is taken inside it. The roles lock above is
  // already released by then.
  auto ws = st.workspace.lock();
  if (!owned && estado::find_project_of_pane(*ws, pane) == nullptr) return;
  const auto size = st.pty.terminal_size(pane);
  auto store = st.store.lock();
  // History that cannot be saved is lost with the terminal, which ends all the same.
  (void)store->save_scrollback(pane, scrollback);
  if (size) (void)store->save_scrollback_size(pane, size->cols, size->rows);
}

ExitCleanup pane_exit_cleanup(estado::AppState& st, const std::string& pane) {
  const auto pane_lock = st.keyed_locks.acquire(pane);
  // A terminal running here means the records now belong to the new start, so they stay as they
  // are.
  if (st.pty.terminal_exists(pane)) return {};
  // Read before the pane is marked exited, since the decisions below depend on the state it died
  // in.
  const auto before = st.trackers.tracker_state(pane);
  const auto exited = st.trackers.mark_exited(pane);
  st.pending_sessions.lock()->erase(pane);
  std::optional<estado::PaneLaunch> launch;
  {
    auto launches = st.launches.lock();
    if (auto found = launches->find(pane); found != launches->end()) {
      launch = found->second;
      launches->erase(found);
    }
  }
  const bool died_starting = before == agents::AgentState::starting;
  // A session id under which the agent never ran must not be resumed later.
  if (died_starting || (launch && launch->fresh_claude)) (void)st.store.lock()->delete_pane_session(pane);
  const bool was_resumed = st.resumed_panes.lock()->erase(pane) > 0;
  // A resumed pane that dies in `starting` gives true; one that had reached another state gives
  // false, though its resumed mark is erased either way.
  return {was_resumed && died_starting, exited};
}

}  // namespace morvik::paineis
