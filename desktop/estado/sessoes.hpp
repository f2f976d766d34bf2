#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::estado {

// The session a Codex or OpenCode pane started without one has since
// written, found in the agent's own records under `home` (Codex's under
// CODEX_HOME when set, as Codex itself keeps them) and not among
// `excluded` (sessions other panes own). `agent` hears the pane's agent kind
// whenever the pane has a pending entry. The entry is dropped when a session
// is found, unless the pane was launched again while the search ran; then
// nothing is returned and the new launch's entry stays. Never fails: a search
// error counts as no session. No lock is held while the files are searched.
std::optional<std::string> resolve_pane_session(AppState& st, const std::string& pane,
                                                const std::filesystem::path& home,
                                                const std::vector<std::string>& excluded,
                                                std::optional<AgentKind>& agent);

}  // namespace morvik::estado
