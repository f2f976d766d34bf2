#pragma once
#include <string>
#include <vector>

#include "core/agents/launch.hpp"
#include "core/base/agent_kind.hpp"
#include "desktop/estado/app_state.hpp"

// The project's browser tools for an agent starting in a pane.
namespace morvik::paineis {

// Adds the browser servers of the pane's project to the launch and answers
// the warnings for the user. A pane of no open project, an unreadable project
// file or tools that are off leave the launch as it is, silently. With
// `manterLogin` on, the project's ".gitignore" is made to keep the profiles
// out, whatever the agent.
std::vector<std::string> browser_args_for_agent(estado::AppState& st, const std::string& pane, AgentKind agent,
                                                agents::AgentLaunch& launch);

// The warnings as the pane shows them after its history: each on a line of
// its own, in yellow, tagged "[Morvik] ".
std::string browser_warning_lines(const std::vector<std::string>& warnings);

}  // namespace morvik::paineis
