#pragma once
#include <string>

#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/lancamento.hpp"

namespace morvik::missoes {

// Ends one of a mission's fixed panes (the consolidation pane, the conflict
// shell) for good: its terminal, its browser and MCP side files and its
// mission role. Never fails.
void close_fixed_pane(estado::AppState& st, const paineis::AgentStateCallback& on_state, const std::string& pane);

}  // namespace morvik::missoes
