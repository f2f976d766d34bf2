#pragma once
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/agent_kind.hpp"

namespace morvik::agents {

// How an assistant installs itself when that can be done in one step:
// `program` with `args`, which works only while `required_program` is on PATH.
struct InstallRecipe {
  std::string_view required_program;
  std::string_view program;
  std::vector<std::string_view> args;
};

// One of the coding assistants the program drives. `program` on PATH means
// "installed"; `login_program` with `login_args` signs the user in.
struct AssistantInfo {
  std::string_view id;
  std::string_view display_name;
  std::string_view program;
  std::string_view login_program;
  std::vector<std::string_view> login_args;
  std::string_view doc_link;
  std::optional<InstallRecipe> install;
  AgentKind kind = AgentKind::claude;
};

// The four assistants: Claude Code, Codex, OpenCode, Antigravity, in that order.
std::span<const AssistantInfo> assistant_table();

// The row whose id is exactly `id`.
const AssistantInfo* find_assistant(std::string_view id);

}  // namespace morvik::agents
