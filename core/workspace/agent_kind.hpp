#pragma once
#include <array>
#include <optional>
#include <string_view>

#include "core/base/agent_kind.hpp"

namespace morvik::workspace {

// The agent kinds and efforts are the shared ones of core/base, so their JSON
// forms are the same wherever a record holds them.
using morvik::agent_kind_name;
using morvik::AgentKind;
using morvik::Esforco;
using morvik::esforco_name;

// The declaration order is the order in which every list of agents is shown.
inline constexpr std::array<AgentKind, 4> kAgentKinds = {AgentKind::claude, AgentKind::codex, AgentKind::antigravity,
                                                         AgentKind::opencode};

// The stored name, byte for byte: no trimming, no case folding.
std::optional<AgentKind> agent_kind_from_name(std::string_view name);
// "Claude Code", "Codex", "Antigravity", "OpenCode".
std::string_view agent_display_name(AgentKind kind);

std::optional<Esforco> esforco_from_name(std::string_view name);

}  // namespace morvik::workspace
