/*
 * Turns a pane's browser settings into what its agent needs at launch: arguments, environment
 * variables, files to write and warnings. configure_browser_for_agent decides whether the browser
 * can be offered and hands over to one function per configuration format, all of which take the
 * server arguments from browser_server_args. The result is plain data; append_browser_setup then
 * moves it into the launch. Nothing here writes a file or starts a server.
 */
#include "core/navegador/ferramentas.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/utf8.hpp"
#include "core/navegador/arquivos.hpp"

namespace morvik::navegador {
namespace {

using workspace::Servidor;

constexpr std::string_view kOpencodeSchema = "https://opencode.ai/config.json";

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

void add_codex_overrides(const AgentBrowserContext& context, AgentBrowserSetup& setup) {
  for (const auto servidor : context.config.servidores) {
    const auto name = browser_server_name(servidor);
    const nlohmann::json args = browser_server_args(context, servidor);
    setup.args.emplace_back("-c");
    // The value is JSON text, so the quotes are part of the argument:
    // mcp_servers.morvik-devtools.command="npx". The args line below carries an array in the same
    // way.
    setup.args.push_back(fmt::format("mcp_servers.{}.command={}", name, json::to_text(nlohmann::json("npx"))));
    setup.args.emplace_back("-c");
    setup.args.push_back(fmt::format("mcp_servers.{}.args={}", name, json::to_text(args)));
  }
}

void add_opencode_config(const AgentBrowserContext& context, AgentBrowserSetup& setup) {
  nlohmann::json servers = nlohmann::json::object();
  for (const auto servidor : context.config.servidores) {
    // This format has one array for the program and its arguments together, so "npx" comes first
    // and the rest is appended.
    nlohmann::json command = nlohmann::json::array({"npx"});
    for (auto& arg : browser_server_args(context, servidor)) command.push_back(std::move(arg));
    servers[std::string(browser_server_name(servidor))] = {
        {"command", std::move(command)}, {"enabled", true}, {"type", "local"}};
  }
  const auto file = opencode_browser_config_path(context.sessions_dir, context.pane);
  // The variable and the file entry below must carry the same path, or the agent would be pointed
  // at a file that is not the one recorded here.
  setup.env.emplace_back("OPENCODE_CONFIG", path_text(file));
  const nlohmann::json config = {{"$schema", kOpencodeSchema}, {"mcp", std::move(servers)}};
  setup.files.emplace_back(file, json::to_text(config));
}

std::string claude_prompt(const AgentBrowserContext& context) {
  std::string names;
  for (const auto servidor : context.config.servidores) {
    // The joining word goes in only before the second and later names, giving "morvik-devtools and
    // morvik-playwright" for two servers and a bare name for one.
    if (!names.empty()) names += tr(" e ", " and ");
    names += browser_server_name(servidor);
  }
  const char* templ = is_english()
                          ? "This project\u2019s site runs at {}. To test it in the browser, use the tools of the MCP "
                            "servers {}."
                          : "O site deste projeto roda em {}. Para testá-lo no navegador, use as ferramentas dos "
                            "servidores MCP {}.";
  // The template is picked at run time, so fmt::runtime is needed in place of the compile-time
  // check. Both languages must keep two placeholders in the same order: address, then server
  // names.
  return fmt::format(fmt::runtime(templ), context.config.url, names);
}

void add_claude_config(const AgentBrowserContext& context, AgentBrowserSetup& setup) {
  nlohmann::json servers = nlohmann::json::object();
  for (const auto servidor : context.config.servidores) {
    servers[std::string(browser_server_name(servidor))] = {{"args", browser_server_args(context, servidor)},
                                                           {"command", "npx"}};
  }
  const auto file = claude_browser_config_path(context.sessions_dir, context.pane);
  setup.files.emplace_back(file, json::to_text(nlohmann::json{{"mcpServers", std::move(servers)}}));
  // Replaces the whole argument list, which is still empty when this is called. Arguments added to
  // the setup earlier would be lost here.
  setup.args = {"--mcp-config", path_text(file), "--append-system-prompt", claude_prompt(context)};
}

}  // namespace

std::string_view browser_server_name(Servidor servidor) {
  return servidor == Servidor::devtools ? "morvik-devtools" : "morvik-playwright";
}

std::vector<std::string> browser_server_args(const AgentBrowserContext& context, Servidor servidor) {
  // "-y" has npx install the package without stopping to ask, as there is nobody to answer it.
  std::vector<std::string> args{"-y", std::string(workspace::browser_server_package(servidor))};
  // Exactly one of the two options is given: a profile folder of the pane's own when the login is
  // to be kept, otherwise an isolated session. The folder path is only computed here, not created.
  if (context.config.manterLogin) {
    args.emplace_back("--user-data-dir");
    args.push_back(path_text(browser_profile_dir(context.project_dir, context.pane, servidor)));
  } else {
    args.emplace_back("--isolated");
  }
  if (context.chromium) {
    args.emplace_back("--executable-path");
    args.push_back(path_text(*context.chromium));
  }
  return args;
}

AgentBrowserSetup configure_browser_for_agent(const AgentBrowserContext& context) {
  AgentBrowserSetup setup;
  // Switched off is no problem to report, so the setup comes back empty, without a warning.
  if (!context.config.ligado) return setup;
  // Comes before the npx check, so this agent gets the warning about itself even when npx is
  // missing too. Both early returns carry a warning and nothing else.
  if (context.agent == AgentKind::antigravity) {
    setup.warnings.emplace_back(
        tr("Navegador ainda não disponível no Antigravity (a CLI não aceita configuração por "
           "sessão).",
           "Browser not available in Antigravity yet (the CLI does not accept per-session "
           "configuration)."));
    return setup;
  }
  if (!context.npx_found) {
    setup.warnings.emplace_back(
        tr("Navegador indisponível: Node (npx) não encontrado.", "Browser unavailable: Node (npx) not found."));
    return setup;
  }
  // Set for every agent that gets this far, whichever configuration format follows.
  setup.env.emplace_back("MORVIK_NAVEGADOR_URL", context.config.url);
  switch (context.agent) {
    case AgentKind::codex: add_codex_overrides(context, setup); break;
    case AgentKind::opencode: add_opencode_config(context, setup); break;
    // Any agent kind not named above gets the Claude form, so a new kind with another format needs
    // its own case.
    default: add_claude_config(context, setup);
  }
  return setup;
}

// Adds to the end of what the launch already holds and replaces nothing. The setup is taken by
// value so that its parts can be moved out; the warnings are handed back because they do not go
// into the launch.
std::vector<std::string> append_browser_setup(AgentBrowserSetup setup, agents::AgentLaunch& launch) {
  for (auto& arg : setup.args) launch.args.push_back(std::move(arg));
  for (auto& pair : setup.env) launch.env.push_back(std::move(pair));
  for (auto& file : setup.files) launch.files.push_back(std::move(file));
  return std::move(setup.warnings);
}

std::optional<std::filesystem::path> chromium_for_servers(const std::vector<std::filesystem::path>& candidates) {
  if (candidates.empty()) return std::nullopt;
  // Only the first candidate counts, and only by its exact file name: "/usr/bin/chromium" is
  // returned, but a list with another browser first gives nothing even if chromium comes second.
  const auto name = candidates.front().filename();
  if (name == "chromium" || name == "chromium-browser") return candidates.front();
  return std::nullopt;
}

}  // namespace morvik::navegador
