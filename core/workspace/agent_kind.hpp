#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace morvik::workspace {

// The coding agent of a pane or a task. The declaration order is the order in
// which every list of agents is shown and serialised.
enum class AgentKind { claude, codex, antigravity, opencode };

inline constexpr std::array<AgentKind, 4> kAgentKinds = {AgentKind::claude, AgentKind::codex,
                                                         AgentKind::antigravity, AgentKind::opencode};

// "claude", "codex", "antigravity", "opencode".
std::string_view agent_kind_name(AgentKind kind);
// The stored name, byte for byte: no trimming, no case folding.
std::optional<AgentKind> agent_kind_from_name(std::string_view name);
// "Claude Code", "Codex", "Antigravity", "OpenCode".
std::string_view agent_display_name(AgentKind kind);

// Reasoning effort asked of an agent's model.
enum class Esforco { low, medium, high };

std::string_view esforco_name(Esforco esforco);
std::optional<Esforco> esforco_from_name(std::string_view name);

}  // namespace morvik::workspace
