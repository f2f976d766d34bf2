#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"

namespace morvik::agents {

// What the pane-spawn step knows when it starts an agent in a pane.
struct AgentLaunchRequest {
  std::string pane;
  std::filesystem::path exe;           // the running executable; the hooks call it
  std::filesystem::path sessions_dir;  // per-pane side files go here
  std::string new_session_id;          // used by Claude Code only, when nothing is resumed
  std::optional<std::string> resume_session;
  std::optional<std::string> model;
  std::optional<Esforco> effort;
};

// The program, arguments and side files that start an agent. The caller writes
// every file before the start; later steps (browser tools, mission tools)
// append to the same record.
struct AgentLaunch {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::pair<std::filesystem::path, std::string>> files;

  bool operator==(const AgentLaunch&) const = default;
};

AgentLaunch agent_launch_args(AgentKind kind, const AgentLaunchRequest& request);

// The program `agent_launch_args` starts for a kind.
std::string_view agent_program(AgentKind kind);

// How long an agent of the kind is given to quit by itself once its terminal
// is hung up, before any close kills it (PtySpawnRequest::hang_up_grace):
// Claude Code counts a kill within ten seconds of its first screen as a
// failed start, warns of it in the user's next pane and, after two, turns
// its fullscreen renderer off on the machine.
std::chrono::milliseconds agent_hang_up_grace(AgentKind kind);
// The longest of them.
inline constexpr std::chrono::milliseconds kLongestHangUpGrace{5000};

// A request's model is one the argument list may carry (check_model_name);
// a start goes no further when it is not.
Resultado<void> check_launch_model(const std::optional<std::string>& model);

// The model and effort arguments of a kind; they close the argument list.
std::vector<std::string> model_effort_args(AgentKind kind, const AgentLaunchRequest& request);

// One hook command line, run by `sh`: the executable and the pane are each
// one single-quoted shell word, so blanks, quotes and `$` reach the hook
// mode exactly as they are.
std::string hook_command_template(std::string_view exe, std::string_view pane, std::string_view event);

// A pane's side file in `folder`: the pane id followed by `suffix`. Pane ids
// come from layouts and commands, so a "/" (and the "%" that escapes it, and
// NUL) is written as "%XX": the file always lands directly in `folder`, and
// different panes never share a file.
std::filesystem::path pane_file_path(const std::filesystem::path& folder, std::string_view pane,
                                     std::string_view suffix);

// The path of a pane's Claude Code settings file.
std::filesystem::path claude_settings_path(const std::filesystem::path& sessions_dir, std::string_view pane);

// The Claude Code settings file: compact JSON, keys in byte order, with the
// Notification hooks (permission prompt, question dialog) reporting "waiting"
// and the Stop hook reporting "stop".
std::string claude_settings_json(std::string_view exe, std::string_view pane);

// Codex's notify override: "notify=" and the compact JSON array of the
// command Codex runs (directly, without a shell) when a turn ends.
std::string codex_notify_setting(std::string_view exe, std::string_view pane);

}  // namespace morvik::agents
