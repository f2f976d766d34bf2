#pragma once
#include <cstdint>
#include <string>

#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor.hpp"

namespace morvik::missoes {

// What the end of a task pane's terminal means for its task: a failed
// preparation, an agent that ended with or without its result, a finished
// acceptance run, or a dependency merge that stopped on a conflict, for which
// the agent is reopened (or, failing that, a shell). Ends the user does not
// cause (a retry replacing the agent) and panes that run again are ignored.
void on_task_pane_exit(const MissionHandle& handle, estado::AppState& st, const std::string& pane,
                       std::uint32_t exit_code);

}  // namespace morvik::missoes
