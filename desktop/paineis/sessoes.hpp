#pragma once
#include <string>

#include "desktop/estado/app_state.hpp"

// The sessions of Codex and OpenCode panes started without one to resume:
// the agent names its session itself, so it is looked up in the agent's own
// files once the agent has finished a turn, and kept for the pane's next start.
namespace morvik::paineis {

// Stores a newly found session for the pane; nothing when it has a saved
// session already or none is found yet.
void record_pane_session(estado::AppState& st, const std::string& pane);

}  // namespace morvik::paineis
