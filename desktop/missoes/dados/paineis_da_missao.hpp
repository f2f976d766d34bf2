#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/estado/app_state.hpp"
#include "desktop/paineis/lancamento.hpp"

namespace morvik::missoes {

// Ends a mission pane for good: its terminal (scrollback and size saved
// first), its browser side files (with `project`, its profile folders there
// too), its two mission MCP files and its mission role. Never fails.
void close_mission_pane(estado::AppState& st, const paineis::AgentStateCallback& on_state, const std::string& pane,
                        const std::optional<std::filesystem::path>& project);

// The same for one of a mission's fixed panes (the consolidation pane, the
// conflict shell), with the project its layout places it in.
void close_fixed_pane(estado::AppState& st, const paineis::AgentStateCallback& on_state, const std::string& pane);

}  // namespace morvik::missoes
