/*
 * Carries input to a pane's terminal while keeping two records in step with it: the pane's last
 * user input and the agent state held by the trackers. Raw keys are written first and reported to
 * the tracker afterwards. Whole texts go to the tracker first, and its decision says whether they
 * are typed, kept or refused.
 */
#include "desktop/paineis/entrada.hpp"

#include "core/agents/user_input.hpp"
#include "core/base/idioma.hpp"
#include "core/pty/erros.hpp"
#include "core/pty/submit.hpp"
#include "desktop/estado/arquivos_do_painel.hpp"

namespace morvik::paineis {
namespace {

// Bytes the terminal view sends by itself, such as the cursor report "\x1b[12;40R", do not count
// as user input and leave no record.
void record_typing(estado::AppState& st, const std::string& pane, std::string_view data, bool submitted) {
  if (agents::is_user_input(data)) estado::record_user_input(st, pane, submitted);
}

// True when the text went to the pane's live terminal.
bool type_now(estado::AppState& st, const std::string& pane, std::string_view text) {
  // The steps are queued under the generation read here, which ties them to the terminal that was
  // live at that moment.
  const auto generation = st.pty.terminal_exists(pane);
  if (!generation) return false;
  st.sequencer.enqueue(pane, *generation, pty::typing_steps(text, st.pty.bracketed_paste(pane)));
  return true;
}

}  // namespace

Resultado<void> pty_write(estado::AppState& st, Ui& ui, const std::string& pane, const std::string& data) {
  // Only a lone "\r" counts as submitting: "hello\r" in one write is recorded as typing without
  // Enter.
  record_typing(st, pane, data, data == "\r");
  if (auto written = st.pty.write_terminal(pane, data); !written) return written;
  if (const auto changed = st.trackers.on_user_input(pane, data, agents::tracker_now_ms(st.clock))) {
    emit_agent_state(ui, pane, *changed);
  }
  return {};
}

Resultado<void> pty_resize(estado::AppState& st, const std::string& pane, std::uint16_t cols, std::uint16_t rows) {
  // Only a size already held for the pane is replaced; no entry is added, and a zero size leaves
  // the held one alone.
  if (cols > 0 && rows > 0) {
    auto held = st.held_start_sizes.lock();
    if (const auto found = held->find(pane); found != held->end()) found->second = {cols, rows};
  }
  return st.pty.resize_terminal(pane, cols, rows);
}

void pty_kill(estado::AppState& st, const std::string& pane) {
  st.pty.kill_terminal(pane);
  st.assistant_runs.forget(pane);
  estado::remove_pane_browser_files(st, pane, estado::project_path_of_pane(st, pane));
}

Resultado<std::string> pane_send(estado::AppState& st, Ui& ui, const std::string& target, const std::string& text,
                                 bool submit) {
  std::string typed = submit ? text + "\r" : text;
  record_typing(st, target, typed, submit);
  // With `submit`, "fix it" reaches the tracker as "fix it\r". What is typed below is the
  // decision's text, not this one.
  auto sent = st.trackers.on_send(target, typed, typed, agents::tracker_now_ms(st.clock));
  if (sent.changed) emit_agent_state(ui, target, *sent.changed);
  switch (sent.decision.kind) {
    case agents::SendDecision::Kind::queued: return std::string("queued");
    case agents::SendDecision::Kind::refused:
      return falha(tr("o agente foi encerrado; Enter no painel reabre",
                      "the agent has exited; press Enter in the pane to reopen"));
    case agents::SendDecision::Kind::send: break;
  }
  if (!type_now(st, target, sent.decision.text)) {
    return falha(tr("o painel não tem terminal aberto", "the pane has no open terminal"));
  }
  return std::string("sent");
}

void type_prompt_in_pane(estado::AppState& st, const std::string& pane, const std::string& text) {
  // A queued text stays with the tracker, which releases it once the agent is free.
  auto decision = st.trackers.queue_if_busy(pane, text + "\r", agents::tracker_now_ms(st.clock));
  if (decision.kind == agents::SendDecision::Kind::send) (void)type_now(st, pane, decision.text);
}

std::string agent_states(estado::AppState& st) { return agent_states_to_json(st.trackers.tracker_states()); }

}  // namespace morvik::paineis
