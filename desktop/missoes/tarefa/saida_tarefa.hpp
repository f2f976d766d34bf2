#pragma once
#include <cstdint>
#include <string>

#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"

namespace morvik::missoes {

// What the end of a task or consolidation pane's terminal means. A
// consolidation pane's end goes to the consolidation's result. A task pane's
// is a failed preparation, an agent that ended with or without its result, a
// finished acceptance run, or a dependency merge that stopped on a conflict,
// for which the agent is reopened (or, failing that, a shell opens). An end
// a retry expects, a pane that runs again and the end of a terminal older
// than the pane's latest start (`generation`) are ignored.
void on_task_pane_exit(const MissionHandle& handle, estado::AppState& st, const std::string& pane,
                       std::uint32_t exit_code, std::uint64_t generation);

}  // namespace morvik::missoes
