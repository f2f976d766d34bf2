#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/agents/launch.hpp"
#include "core/base/agent_kind.hpp"
#include "core/workspace/navegador_config.hpp"

// How one agent in one pane is told to start the project's browser servers:
// arguments, environment and side files in the agent's own configuration
// channel. Nothing here reads or writes a file.
namespace morvik::navegador {

// Borrowed inputs of one agent start.
struct AgentBrowserContext {
  std::string_view pane;
  const std::filesystem::path& sessions_dir;
  const std::filesystem::path& project_dir;
  const workspace::ConfigNavegador& config;
  AgentKind agent;
  bool npx_found;
  // Both servers look only for Google Chrome; on a machine whose best
  // browser is Chromium they are pointed at it, else they would fail to start.
  std::optional<std::filesystem::path> chromium = std::nullopt;
};

struct AgentBrowserSetup {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::pair<std::filesystem::path, std::string>> files;
  std::vector<std::string> warnings;  // in the UI language

  bool operator==(const AgentBrowserSetup&) const = default;
};

// The key a server stands under in an agent's configuration.
std::string_view browser_server_name(workspace::Servidor servidor);

// What `npx` gets for a server: "-y", its package, the profile ("--user-data-dir"
// and the pane's folder, or "--isolated"), then "--executable-path" and the
// Chromium program when the context names one.
std::vector<std::string> browser_server_args(const AgentBrowserContext& context, workspace::Servidor servidor);

AgentBrowserSetup configure_browser_for_agent(const AgentBrowserContext& context);

// Appends args, env and files after what the launch holds; answers the warnings.
std::vector<std::string> append_browser_setup(AgentBrowserSetup setup, agents::AgentLaunch& launch);

// The Chromium program to hand the servers: the best of `candidates` when it
// is Chromium rather than Google Chrome, else none.
std::optional<std::filesystem::path> chromium_for_servers(const std::vector<std::filesystem::path>& candidates);

}  // namespace morvik::navegador
