/*
 * Adds the mission's MCP server to the launch of a pane's coding agent, as arguments, files or
 * environment depending on the agent. preparar_mcp_do_painel looks up the pane's role and then the
 * mission's project, builds the server's environment and passes it to mcp_server_entry, which
 * picks the form. Config files are only queued in the launch here, as pairs of path and text;
 * nothing is written to disk. Panes without a fitting role or an open mission leave the launch as
 * it was.
 */
#include "desktop/paineis/mcp_missao.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/utf8.hpp"

namespace morvik::paineis {
namespace {

constexpr std::string_view kServerName = "morvik-missao";
constexpr std::string_view kOpencodeSchema = "https://opencode.ai/config.json";

// JSON text has to be UTF-8, which a native path need not be.
std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::string json_text(const nlohmann::json& value) { return json::to_text(value); }

// The JSON object sorts its keys, so the order of the pairs is lost, and a repeated name keeps its
// last value.
nlohmann::json env_object(const EnvPairs& env) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [name, value] : env) object[name] = value;
  return object;
}

// Codex reads the value of `-c` as TOML, so the table is built by hand with `=` between name and
// value, as in {"A"="1","B"="2"}; a JSON object would put colons there. The pairs keep their
// order.
void add_codex_overrides(const std::string& exe, const EnvPairs& env, agents::AgentLaunch& launch) {
  std::string table = "{";
  for (const auto& [name, value] : env) {
    // Size 1 means only the opening brace is there, so the first pair gets no comma.
    if (table.size() > 1) table += ",";
    table += fmt::format("{}={}", json_text(name), json_text(value));
  }
  table += "}";
  const std::pair<std::string_view, std::string> overrides[] = {
      {"command", json_text(exe)}, {"args", json_text(nlohmann::json::array({"--zd-mcp"}))}, {"env", table}};
  for (const auto& [key, value] : overrides) {
    launch.args.emplace_back("-c");
    launch.args.push_back(fmt::format("mcp_servers.{}.{}={}", kServerName, key, value));
  }
}

// Joins the file the launch already writes where OPENCODE_CONFIG points;
// false when there is none to join.
bool join_opencode_config(const nlohmann::json& server, agents::AgentLaunch& launch) {
  const auto variable = std::find_if(launch.env.begin(), launch.env.end(),
                                     [](const auto& pair) { return pair.first == "OPENCODE_CONFIG"; });
  if (variable == launch.env.end()) return false;
  const std::filesystem::path named(variable->second);
  for (auto& [path, text] : launch.files) {
    // Only a file this launch writes itself can be joined; a variable that names some other file
    // ends in false.
    if (path != named) continue;
    auto config = json::parse(text);
    // Text that is not a JSON object stays unchanged, and the caller falls back to a file of its
    // own.
    if (!config || !config->is_object()) return false;
    nlohmann::json& mcp = (*config)["mcp"];
    // The lookup above creates a missing key as null, so this covers an absent "mcp" as well as
    // one of the wrong type. Servers already listed stay.
    if (!mcp.is_object()) mcp = nlohmann::json::object();
    mcp[std::string(kServerName)] = server;
    // `text` refers to the entry in launch.files, so this changes the launch itself.
    text = json_text(*config);
    return true;
  }
  return false;
}

void add_opencode_config(std::string_view pane, const std::string& exe, const std::filesystem::path& sessions,
                         const EnvPairs& env, agents::AgentLaunch& launch) {
  const nlohmann::json server = {{"type", "local"},
                                 {"command", nlohmann::json::array({exe, "--zd-mcp"})},
                                 {"enabled", true},
                                 {"environment", env_object(env)}};
  if (join_opencode_config(server, launch)) return;
  // Removes the old value first, so the variable appears only once, with the new path.
  std::erase_if(launch.env, [](const auto& pair) { return pair.first == "OPENCODE_CONFIG"; });
  const std::filesystem::path file = caminhos_mcp_do_painel(sessions, pane).opencode;
  launch.env.emplace_back("OPENCODE_CONFIG", path_text(file));
  const nlohmann::json config = {{"$schema", kOpencodeSchema}, {"mcp", {{std::string(kServerName), server}}}};
  launch.files.emplace_back(file, json_text(config));
}

}  // namespace

EnvPairs ambiente_da_coordenacao(const std::filesystem::path& shims, const std::filesystem::path& exe,
                                 const std::filesystem::path& project, std::int64_t mission, bool task_pane,
                                 std::uint32_t task, std::string_view path_tail) {
  std::string path = path_text(shims);
  // Without a tail no colon is added, since an empty entry in PATH stands for the current
  // directory.
  if (!path_tail.empty()) path += ":" + std::string(path_tail);
  EnvPairs env = {{"PATH", std::move(path)},
                  {"MORVIK_EXE", path_text(exe)},
                  {"MORVIK_PROJETO", path_text(project)},
                  {"MORVIK_MISSAO", std::to_string(mission)},
                  {"MORVIK_IDIOMA", is_english() ? "en" : "pt"}};
  // The flag decides, not the number: `task` is ignored when `task_pane` is false.
  if (task_pane) env.emplace_back("MORVIK_TAREFA", std::to_string(task));
  return env;
}

CaminhosMcp caminhos_mcp_do_painel(const std::filesystem::path& folder, std::string_view pane) {
  return {folder / (std::string(pane) + ".missao.json"), folder / (std::string(pane) + ".opencode-missao.json")};
}

void mcp_server_entry(AgentKind agent, std::string_view pane, const std::filesystem::path& exe,
                      const std::filesystem::path& sessions, const EnvPairs& server_env, agents::AgentLaunch& launch) {
  const std::string exe_text = path_text(exe);
  switch (agent) {
    case AgentKind::claude: {
      const std::filesystem::path file = caminhos_mcp_do_painel(sessions, pane).claude;
      launch.args.emplace_back("--mcp-config");
      launch.args.push_back(path_text(file));
      const nlohmann::json server = {
          {"args", nlohmann::json::array({"--zd-mcp"})}, {"command", exe_text}, {"env", env_object(server_env)}};
      const nlohmann::json config = {{"mcpServers", {{std::string(kServerName), server}}}};
      launch.files.emplace_back(file, json_text(config));
      break;
    }
    case AgentKind::codex: add_codex_overrides(exe_text, server_env, launch); break;
    case AgentKind::opencode: add_opencode_config(pane, exe_text, sessions, server_env, launch); break;
    case AgentKind::antigravity: break;
  }
}

void preparar_mcp_do_painel(estado::AppState& st, const std::string& pane, AgentKind agent,
                            agents::AgentLaunch& launch) {
  std::optional<estado::PaneRole> role;
  {
    // The role is copied out so that this lock is released before the one on the missions is
    // taken.
    auto roles = st.pane_roles.lock();
    if (auto found = roles->find(pane); found != roles->end()) role = found->second;
  }
  if (!role) return;
  // Points into the local copy of the role, so it stays valid without the lock.
  const auto* task = std::get_if<estado::TaskPane>(&*role);
  // A pane can have another role in a mission, such as maestro or conflict; those get no server.
  if (!task && !std::holds_alternative<estado::ConsolidationPane>(*role)) return;
  const std::int64_t mission = estado::mission_of(*role);
  std::filesystem::path project;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return;
    project = found->second.project_path;
  }
  EnvPairs server_env;
  for (auto& pair :
       ambiente_da_coordenacao(st.bin_dir, st.exe_path, project, mission, task != nullptr, task ? task->task : 0, "")) {
    // The entry already names the executable in full. PATH must not go along either: with the
    // empty tail passed above it holds the shims folder alone, and the server would find no other
    // programs.
    if (pair.first != "PATH" && pair.first != "MORVIK_EXE") server_env.push_back(std::move(pair));
  }
  mcp_server_entry(agent, pane, st.exe_path, st.sessions_dir, server_env, launch);
}

}  // namespace morvik::paineis
