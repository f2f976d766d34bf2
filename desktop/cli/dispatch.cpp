#include "desktop/cli/dispatch.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "core/agents/agent_events.hpp"
#include "core/agents/codex_notify.hpp"
#include "core/coordenacao/entrada.hpp"
#include "core/plataforma/console.hpp"
#include "core/plataforma/pastas.hpp"
#include "desktop/cli/app_loader.hpp"

namespace morvik::cli {
namespace {

// Where Codex keeps its sessions' rollout files, for the Codex that ran us.
std::filesystem::path codex_sessions_dir() {
  if (const char* codex_home = std::getenv("CODEX_HOME"); codex_home != nullptr && *codex_home != '\0') {
    return std::filesystem::path(codex_home) / "sessions";
  }
  const auto home = plataforma::home_dir();
  return home ? *home / ".codex/sessions" : std::filesystem::path();
}

int run_hook(const std::vector<std::string>& args) {
  if (args.size() < 4) return 2;
  // Codex hands its notify command the turn's payload last.
  if (args.size() > 4 && args[3] == "stop" && agents::is_title_thread_turn(args[4], codex_sessions_dir())) {
    return 0;
  }
  const auto folder = plataforma::pasta_de_dados();
  if (!folder) return 1;
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);
  const auto appended = agents::append_agent_event(*folder / "agent-events.log", args[2], args[3]);
  return appended ? 0 : 1;
}

int run_mcp() {
  coordenacao::idioma_do_ambiente();
  std::ios::sync_with_stdio(false);
  const auto ended = coordenacao::mcp_stdio_loop(std::cin, std::cout);
  return ended ? 0 : 1;
}

}  // namespace

std::optional<int> cli_dispatch(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::nullopt;
  const std::string& mode = args[1];
  if (mode == "--zd-verificar" && args.size() == 2) return check_desktop_start();
  if (mode != "--zd-cli" && mode != "--zd-mcp" && mode != "--zd-hook") return std::nullopt;
  // A reader that went away is a failed write with its own exit code, not
  // the end of the process; programs started from here get the default back.
  std::signal(SIGPIPE, SIG_IGN);
  if (mode == "--zd-cli") {
    plataforma::attach_parent_console();
    return coordenacao::run_coordination_command(std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if (mode == "--zd-mcp") return run_mcp();
  return run_hook(args);
}

}  // namespace morvik::cli
