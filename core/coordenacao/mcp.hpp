#pragma once
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvik::coordenacao {

// The MCP server of a mission agent over JSON-RPC 2.0: "initialize", "ping",
// "tools/list" and "tools/call" with the tools quadro_ler, quadro_escrever and
// recursos. It keeps no state: every call reads the environment and the
// project's files afresh.

// The response to one message, or none (a message without "id").
std::optional<nlohmann::json> serve_mission_mcp(std::string_view mensagem);

nlohmann::json erro_mcp(const nlohmann::json& id, int codigo, std::string_view mensagem);

// The three tool descriptions, in the process language.
nlohmann::json ferramentas_mcp();

// Runs one tool; failures are results with "isError" true.
nlohmann::json chamar_ferramenta_mcp(const nlohmann::json& params);

}  // namespace morvik::coordenacao
