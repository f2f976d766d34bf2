/*
 * Converts AgentKind and Esforco to and from their JSON names by handing each call to the json
 * helpers. The spellings live in the Enum specializations beside the enums, so a new enumerator
 * needs its entry there, while the functions here stay as they are.
 */
#include "core/base/agent_kind.hpp"

#include "core/base/json.hpp"

namespace morvik {

std::string_view agent_kind_name(AgentKind kind) { return json::enum_name(kind); }
std::string_view esforco_name(Esforco esforco) { return json::enum_name(esforco); }

Resultado<AgentKind> agent_kind_from_value(const nlohmann::json& value) { return json::from_value<AgentKind>(value); }

Resultado<std::optional<AgentKind>> option_agent_kind_from_value(const nlohmann::json& value) {
  return json::from_value<std::optional<AgentKind>>(value);
}

Resultado<std::optional<Esforco>> option_esforco_from_value(const nlohmann::json& value) {
  return json::from_value<std::optional<Esforco>>(value);
}

Resultado<AgentKind> decode_agent_kind_arg(std::string_view command, std::string_view key, const nlohmann::json& args) {
  return json::decode_command_arg<AgentKind>(command, key, args);
}

}  // namespace morvik
