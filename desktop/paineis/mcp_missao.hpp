#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/agents/launch.hpp"
#include "core/base/agent_kind.hpp"
#include "desktop/estado/app_state.hpp"

// How a mission's agents reach their mission's board and turns: the
// environment of their terminal and the MCP server entry in the form each
// coding agent takes.
namespace morvik::paineis {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// PATH (the shims folder, then ":" and `path_tail` when it is not empty),
// MORVIK_EXE, MORVIK_PROJETO, MORVIK_MISSAO, MORVIK_IDIOMA (of this moment)
// and, for a task pane only, MORVIK_TAREFA.
EnvPairs ambiente_da_coordenacao(const std::filesystem::path& shims, const std::filesystem::path& exe,
                                 const std::filesystem::path& project, std::int64_t mission, bool task_pane,
                                 std::uint32_t task, std::string_view path_tail);

struct CaminhosMcp {
  std::filesystem::path claude;    // "<pane>.missao.json"
  std::filesystem::path opencode;  // "<pane>.opencode-missao.json"
};
CaminhosMcp caminhos_mcp_do_painel(const std::filesystem::path& folder, std::string_view pane);

// Adds the "morvik-missao" server ("<exe> --zd-mcp" with `server_env`) to the
// launch: a config file for Claude Code, three `-c` overrides for Codex, the
// file OPENCODE_CONFIG names for OpenCode (joining one the launch already
// writes there), nothing for Antigravity.
void mcp_server_entry(AgentKind agent, std::string_view pane, const std::filesystem::path& exe,
                      const std::filesystem::path& sessions, const EnvPairs& server_env, agents::AgentLaunch& launch);

// The entry for a mission's task or consolidation pane whose mission is open;
// any other pane's launch stays as it is.
void preparar_mcp_do_painel(estado::AppState& st, const std::string& pane, AgentKind agent,
                            agents::AgentLaunch& launch);

}  // namespace morvik::paineis
