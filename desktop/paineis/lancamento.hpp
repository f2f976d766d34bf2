#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/agents/tracker.hpp"
#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"
#include "core/pty/manager.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/historico.hpp"
#include "desktop/paineis/ui.hpp"

namespace morvik::paineis {

// What a caller asks to run in a pane.
struct PaneLaunchRequest {
  std::filesystem::path folder;
  // The folder opened and checked, which the child enters by this descriptor
  // (borrowed for the launch) rather than by its path; -1 for none.
  int folder_fd = -1;
  // Run first; with an agent, the agent's program and arguments follow it.
  std::optional<pty::PtyCommand> command;
  std::optional<std::string> model;
  std::vector<std::pair<std::string, std::string>> env;  // after the agent's own pairs
  std::optional<Esforco> effort;
  // False only for a task agent that runs behind its preparation script.
  bool immediate_start = true;
  // None runs the command alone, or without one the default shell.
  std::optional<AgentKind> agent;
  // The page starts it to draw it; a terminal the program starts (a mission
  // task's) is drawn only once a page joins it.
  bool drawn = false;
  // Shown after the saved output and kept with it, so a page that joins the
  // terminal later sees it too.
  std::string notice;
};

using AgentStateCallback = std::function<void(const std::string& pane, std::optional<agents::AgentState>)>;

// Starts the pane's terminal, resuming the pane's saved agent session when it
// belongs to the same agent, and sets up what the agent watch needs. A pane
// that already runs answers its history with `started` false. Whatever fails
// before the child runs puts the pane's saved session back as it was.
Resultado<PtySpawnResult> spawn_agent_in_pane(estado::AppState& st, const AgentStateCallback& on_state,
                                              const std::string& pane, PaneLaunchRequest request, std::uint16_t cols,
                                              std::uint16_t rows);

// Enters the child of the pane's terminal in the process registry, so a later
// start can find it when this run ends without stopping it.
void register_pane_child(estado::AppState& st, const std::string& pane);

// How the window that opens a pane draws it. The main window tells the
// terminal what it drew, and a terminal it draws waits for it; the sharing
// window only mirrors the panes and tells nothing, so it must not count as
// drawing, or its terminal would wait on it for nothing.
enum class PaneView { draws, mirrors };

// A pane of an open project opened from the UI, with the agent its layout
// gives it, in the project's folder.
Resultado<PtySpawnResult> pty_spawn(estado::AppState& st, Ui& ui, const std::string& pane, std::uint16_t cols,
                                    std::uint16_t rows, PaneView view = PaneView::draws);

}  // namespace morvik::paineis
