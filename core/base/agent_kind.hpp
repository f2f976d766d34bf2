#pragma once
#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/erro.hpp"
#include "core/base/json_record.hpp"

namespace morvik {

// The coding agent of a pane, a task or the maestro.
enum class AgentKind { claude, codex, antigravity, opencode };

// An agent's reasoning effort.
enum class Esforco { low, medium, high };

std::string_view agent_kind_name(AgentKind kind);
std::string_view esforco_name(Esforco esforco);

// From a parsed value: the name, or an object whose single member is the
// name with null; null gives none for the option_ forms.
Resultado<AgentKind> agent_kind_from_value(const nlohmann::json& value);
Resultado<std::optional<AgentKind>> option_agent_kind_from_value(const nlohmann::json& value);
Resultado<std::optional<Esforco>> option_esforco_from_value(const nlohmann::json& value);

// The `AgentKind` parameter `key` of a command call.
Resultado<AgentKind> decode_agent_kind_arg(std::string_view command, std::string_view key, const nlohmann::json& args);

}  // namespace morvik

template <>
struct morvik::json::Enum<morvik::AgentKind> {
  static constexpr std::string_view name = "AgentKind";
  static constexpr std::array<EnumName<AgentKind>, 4> names{{
      {"claude", AgentKind::claude},
      {"codex", AgentKind::codex},
      {"antigravity", AgentKind::antigravity},
      {"opencode", AgentKind::opencode},
  }};
};

template <>
struct morvik::json::Enum<morvik::Esforco> {
  static constexpr std::string_view name = "Esforco";
  static constexpr std::array<EnumName<Esforco>, 3> names{{
      {"low", Esforco::low},
      {"medium", Esforco::medium},
      {"high", Esforco::high},
  }};
};
