/*
 * Translates agent kinds and efforts from their stored names and gives the agents' display names.
 */
#include "core/workspace/agent_kind.hpp"

namespace morvik::workspace {
namespace {

// Indexed by the enum's numeric value, so the order must follow the declaration of `AgentKind`; a
// new kind needs its entry here.
constexpr std::array<std::string_view, 4> kAgentDisplayNames = {"Claude Code", "Codex", "Antigravity", "OpenCode"};

}  // namespace

std::optional<AgentKind> agent_kind_from_name(std::string_view name) { return json::enum_from_name<AgentKind>(name); }

std::string_view agent_display_name(AgentKind kind) { return kAgentDisplayNames[static_cast<std::size_t>(kind)]; }

std::optional<Esforco> esforco_from_name(std::string_view name) { return json::enum_from_name<Esforco>(name); }

}  // namespace morvik::workspace
