#pragma once
#include <optional>
#include <string>

#include "core/agents/tracker.hpp"
#include "core/pty/manager.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/saida_agrupada.hpp"
#include "desktop/paineis/ui.hpp"

// What the terminal manager reports, turned into the UI's terminal events and
// the panes' agent bookkeeping. A terminal the program ended itself reports
// nothing, so none of this runs for it.
namespace morvik::paineis {

// Output: "pty-output" through `outputs`, and an idle agent that prints again
// is working. Exit: the pane's waiting output sent, its history saved, its
// bookkeeping cleaned, then "pty-exit" and the agent's exited state. `st` is
// null when the application state is not registered (starting up or going
// away): only the events go out.
void on_pty_event(estado::AppState* st, Ui& ui, OutputCoalescer& outputs, pty::PtyEvent event);

// Keeps the output and size of a pane of an open project or of a mission.
void save_pane_history_on_exit(estado::AppState& st, const std::string& pane, const std::string& scrollback);

struct ExitCleanup {
  bool resume_failed = false;  // a resumed agent ended before it ever left starting
  std::optional<agents::AgentState> announce;
};

// Marks the pane's agent exited and forgets its start-up records; an agent
// that died while starting loses its saved session, so the next start is
// fresh. Nothing happens when a new terminal runs in the pane already.
ExitCleanup pane_exit_cleanup(estado::AppState& st, const std::string& pane);

}  // namespace morvik::paineis
