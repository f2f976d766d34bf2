#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"
#include "desktop/paineis/lancamento.hpp"

// The consolidation agent: which agent it is, where it runs and what it is told.
namespace morvik::missoes {

// "consolidacao-<mission>": the consolidation agent's pane, later the final
// acceptance run's.
std::string consolidation_pane_id(std::int64_t mission);
// "missao-<mission>-conflito": the shell where an open merge is resolved.
std::string conflict_pane_id(std::int64_t mission);
// The keyed lock held while the final acceptance marks its pane and starts
// its terminal, and by the pane's end while it tells whose end it is: an
// acceptance that ends at once and an agent that ended just before it are
// each taken for what they were.
std::string final_acceptance_start_key(std::int64_t mission);

// The project's `maestro` agent, else the global maestro setting's, else Claude.
AgentKind consolidation_agent_kind(estado::AppState& st, const std::filesystem::path& project);

// Opens the agent in the consolidation pane, in the integration worktree,
// with the mission's environment and the model and effort the maestro
// settings give that agent in the project; the pane is the mission's
// whatever happens. A maestro the project's file chose and the user has not
// allowed starts nothing: the answer is why, and the question is asked.
Resultado<void> start_consolidation_agent(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                                          const std::filesystem::path& worktree, const std::filesystem::path& project,
                                          AgentKind agent);

// The whole brief of a fresh consolidation agent: the request, the approved
// tasks in merge order with their branches and summaries, the shared
// resources and the final acceptance command. Agent-written values lose
// their control characters first.
std::string consolidation_prompt_for(const estado::OpenMission& mission);

}  // namespace morvik::missoes
