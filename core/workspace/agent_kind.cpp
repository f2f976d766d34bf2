#include "core/workspace/agent_kind.hpp"

namespace morvik::workspace {
namespace {

constexpr std::array<std::string_view, 4> kAgentNames = {"claude", "codex", "antigravity", "opencode"};
constexpr std::array<std::string_view, 4> kAgentDisplayNames = {"Claude Code", "Codex", "Antigravity",
                                                                "OpenCode"};
constexpr std::array<std::string_view, 3> kEsforcoNames = {"low", "medium", "high"};

}  // namespace

std::string_view agent_kind_name(AgentKind kind) { return kAgentNames[static_cast<std::size_t>(kind)]; }

std::optional<AgentKind> agent_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kAgentNames.size(); ++i) {
    if (kAgentNames[i] == name) return static_cast<AgentKind>(i);
  }
  return std::nullopt;
}

std::string_view agent_display_name(AgentKind kind) {
  return kAgentDisplayNames[static_cast<std::size_t>(kind)];
}

std::string_view esforco_name(Esforco esforco) { return kEsforcoNames[static_cast<std::size_t>(esforco)]; }

std::optional<Esforco> esforco_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kEsforcoNames.size(); ++i) {
    if (kEsforcoNames[i] == name) return static_cast<Esforco>(i);
  }
  return std::nullopt;
}

}  // namespace morvik::workspace
