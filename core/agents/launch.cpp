/*
 * Builds, from an agent kind and a request, the program name, arguments and side files that start
 * that agent in a pane; it only computes values and starts or writes nothing itself.
 * agent_launch_args is the centre: it lays down the arguments of the kind first and then those of
 * model_effort_args. Claude Code gets its hooks through a per-pane settings file, Codex gets one
 * inline as a config override, and the other two kinds get none. Both routes call the running
 * executable back with --zd-hook, the pane and an event.
 */
#include "core/agents/launch.hpp"

#include <nlohmann/json.hpp>

#include "core/agents/resume.hpp"
#include "core/base/json_writer.hpp"
#include "core/base/nome_do_modelo.hpp"
#include "core/plataforma/caminhos.hpp"
#include "core/plataforma/lancamento.hpp"

namespace morvik::agents {
namespace {

std::string compact(const nlohmann::json& value) {
  json::Writer writer;
  writer.value(value);
  return writer.take();
}

// The entry has no matcher: claude_settings_json adds one to each Notification entry and leaves
// the Stop entry without.
nlohmann::json hook_entry(std::string_view exe, std::string_view pane, std::string_view event) {
  nlohmann::json hook = nlohmann::json::object();
  hook["command"] = hook_command_template(exe, pane, event);
  hook["type"] = "command";
  nlohmann::json entry = nlohmann::json::object();
  entry["hooks"] = nlohmann::json::array({hook});
  return entry;
}

void append(std::vector<std::string>& to, std::vector<std::string> more) {
  for (auto& arg : more) to.push_back(std::move(arg));
}

}  // namespace

std::string hook_command_template(std::string_view exe, std::string_view pane, std::string_view event) {
  std::string command = plataforma::shell_quote(exe);
  command += " --zd-hook ";
  command += plataforma::shell_quote(pane);
  command += ' ';
  // The event goes in unquoted, so it has to be a plain shell word, as "waiting" and "stop" are.
  command += event;
  return command;
}

std::filesystem::path pane_file_path(const std::filesystem::path& folder, std::string_view pane,
                                     std::string_view suffix) {
  std::string name;
  name.reserve(pane.size() + suffix.size());
  for (const char c : pane) {
    switch (c) {
      // Escaping "%" as well keeps the names one to one: pane "a/b" becomes "a%2Fb", and a pane
      // already called "a%2Fb" becomes "a%252Fb".
      case '%': name += "%25"; break;
      case '/': name += "%2F"; break;
      case '\0': name += "%00"; break;
      default: name += c;
    }
  }
  // The suffix is added as it stands, so it must hold no "/". It also turns a pane named ".." into
  // an ordinary file name such as "...claude.json".
  name += suffix;
  return folder / name;
}

std::filesystem::path claude_settings_path(const std::filesystem::path& sessions_dir, std::string_view pane) {
  return pane_file_path(sessions_dir, pane, ".claude.json");
}

std::string claude_settings_json(std::string_view exe, std::string_view pane) {
  nlohmann::json permission = hook_entry(exe, pane, "waiting");
  permission["matcher"] = "permission_prompt";
  nlohmann::json dialog = hook_entry(exe, pane, "waiting");
  dialog["matcher"] = "elicitation_dialog";
  nlohmann::json settings = nlohmann::json::object();
  settings["hooks"]["Notification"] = nlohmann::json::array({permission, dialog});
  settings["hooks"]["Stop"] = nlohmann::json::array({hook_entry(exe, pane, "stop")});
  return compact(settings);
}

std::string codex_notify_setting(std::string_view exe, std::string_view pane) {
  nlohmann::json command = nlohmann::json::array();
  // Each array element is already one argument, so shell_quote has no place here; only JSON
  // escaping applies.
  for (std::string_view part : {exe, std::string_view("--zd-hook"), pane, std::string_view("stop")}) {
    command.push_back(std::string(part));
  }
  return "notify=" + compact(command);
}

std::vector<std::string> model_effort_args(AgentKind kind, const AgentLaunchRequest& request) {
  std::vector<std::string> args;
  // Presence decides, not content: an empty model still gives the flag followed by an empty
  // argument.
  if (request.model) {
    const bool short_flag = kind == AgentKind::codex || kind == AgentKind::opencode;
    args.push_back(short_flag ? "-m" : "--model");
    args.push_back(*request.model);
  }
  if (request.effort) {
    const std::string word(esforco_name(*request.effort));
    switch (kind) {
      case AgentKind::claude:
      case AgentKind::antigravity:
        args.push_back("--effort");
        args.push_back(word);
        break;
      case AgentKind::codex:
        args.push_back("-c");
        args.push_back("model_reasoning_effort=" + word);
        break;
      // This kind gets no effort argument, so a requested effort is dropped without an error.
      case AgentKind::opencode: break;
    }
  }
  return args;
}

std::chrono::milliseconds agent_hang_up_grace(AgentKind kind) {
  return kind == AgentKind::claude ? kLongestHangUpGrace : std::chrono::milliseconds(0);
}

std::string_view agent_program(AgentKind kind) {
  switch (kind) {
    case AgentKind::claude: return "claude";
    case AgentKind::codex: return "codex";
    case AgentKind::antigravity: return "agy";
    case AgentKind::opencode: return "opencode";
  }
  return {};
}

Resultado<void> check_launch_model(const std::optional<std::string>& model) {
  if (!model) return {};
  return check_model_name(*model);
}

AgentLaunch agent_launch_args(AgentKind kind, const AgentLaunchRequest& request) {
  const std::string exe = plataforma::lossy_path_text(request.exe);
  AgentLaunch launch;
  launch.program = agent_program(kind);
  switch (kind) {
    case AgentKind::claude: {
      // One path serves both the --settings argument and the file record, so the agent reads the
      // very file the caller writes.
      const std::filesystem::path settings = claude_settings_path(request.sessions_dir, request.pane);
      launch.args = {"--dangerously-skip-permissions", "--settings", plataforma::lossy_path_text(settings)};
      append(launch.args, claude_session_args(request.resume_session, request.new_session_id));
      launch.files.emplace_back(settings, claude_settings_json(exe, request.pane));
      break;
    }
    case AgentKind::codex:
      // The subcommand and its session go ahead of the options: resuming "rollout-1" gives "resume
      // rollout-1" and then the flags.
      if (request.resume_session) launch.args = {"resume", *request.resume_session};
      append(launch.args,
             {"--dangerously-bypass-approvals-and-sandbox", "-c", codex_notify_setting(exe, request.pane)});
      break;
    // A session to resume is ignored for this kind.
    case AgentKind::antigravity: launch.args = {"--dangerously-skip-permissions"}; break;
    case AgentKind::opencode:
      launch.args = {"--auto"};
      if (request.resume_session) append(launch.args, {"--session", *request.resume_session});
      break;
  }
  append(launch.args, model_effort_args(kind, request));
  return launch;
}

}  // namespace morvik::agents
