#include "core/pty/child_env.hpp"

#include <unistd.h>

#include <array>

#include "core/base/ascii.hpp"
#include "core/base/utf8.hpp"

namespace morvik::pty {
namespace {

void set_env(EnvPairs& env, std::string_view name, std::string value) {
  for (auto& [n, v] : env) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  env.emplace_back(std::string(name), std::move(value));
}

// What a running Claude Code session sets for the programs it starts (as seen
// in the environment of its hooks and tools) and documents for its IDE link.
// An agent that inherits them takes itself for part of that session; the
// user's own CLAUDE_CODE_* settings (a Bedrock or Vertex backend, output
// limits, traffic switches) are not among them and reach every pane.
constexpr std::array<std::string_view, 13> kSessionMarkers = {
    "AI_AGENT",
    "CLAUDECODE",
    "CLAUDE_CODE_CHILD_NOTES_DIR",
    "CLAUDE_CODE_CHILD_SESSION",
    "CLAUDE_CODE_ENTRYPOINT",
    "CLAUDE_CODE_MESSAGING_SOCKET",
    "CLAUDE_CODE_MESSAGING_TOKEN",
    "CLAUDE_CODE_SESSION_ATTENDED",
    "CLAUDE_CODE_SESSION_ID",
    "CLAUDE_CODE_SSE_PORT",
    "CLAUDE_ENV_FILE",
    "CLAUDE_PID",
    "CLAUDE_PROJECT_DIR",
};

bool is_session_marker(std::string_view name) {
  for (std::string_view marker : kSessionMarkers) {
    if (name == marker) return true;
  }
  return false;
}

void ensure_utf8_locale(EnvPairs& env, const EnvPairs& own, const EnvPairs& request) {
  constexpr std::array<std::string_view, 3> kNames = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string_view chosen = "LANG";
  std::string value;
  for (std::string_view name : kNames) {
    const std::string* v = find_env(request, name);
    if (v == nullptr) {
      v = find_env(own, name);
      if (v != nullptr && !is_valid_utf8(*v)) v = nullptr;
    }
    if (v != nullptr && !v->empty()) {
      chosen = name;
      value = *v;
      break;
    }
  }
  const std::string lower = ascii_lowered(value);
  if (lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos) return;
  set_env(env, chosen, "en_US.UTF-8");
}

}  // namespace

EnvPairs process_environment() {
  EnvPairs env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    env.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

const std::string* find_env(const EnvPairs& pairs, std::string_view name) {
  for (const auto& [n, v] : pairs) {
    if (n == name) return &v;
  }
  return nullptr;
}

EnvPairs child_environment(const EnvPairs& own, const std::string& search_path, const EnvPairs& request,
                           const EnvPairs& launch) {
  EnvPairs env;
  env.reserve(own.size() + request.size() + launch.size() + 4);
  for (const auto& pair : own) {
    if (!is_session_marker(pair.first)) env.push_back(pair);
  }
  set_env(env, "PATH", search_path);
  for (const auto& [name, value] : request) set_env(env, name, value);
  for (const auto& [name, value] : launch) set_env(env, name, value);
  ensure_utf8_locale(env, own, request);
  set_env(env, "TERM", "xterm-256color");
  set_env(env, "COLORTERM", "truecolor");
  return env;
}

}  // namespace morvik::pty
