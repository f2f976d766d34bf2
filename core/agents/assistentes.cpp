/*
 * Keeps a fixed table of assistants, built on first use, and looks entries up by id. Both
 * functions hand out views into that one table rather than copies, so callers own nothing and must
 * not free anything.
 */
#include "core/agents/assistentes.hpp"

#include <algorithm>

namespace morvik::agents {

std::span<const AssistantInfo> assistant_table() {
  // Static because the returned span only points at the elements; a local vector would leave it
  // dangling. `install` can be empty, so check it before use.
  static const std::vector<AssistantInfo> table{
      {.id = "claude",
       .display_name = "Claude Code",
       .program = "claude",
       .login_program = "claude",
       .login_args = {},
       .doc_link = "https://docs.anthropic.com/en/docs/claude-code/overview",
       .install = InstallRecipe{"npm", "npm", {"install", "-g", "@anthropic-ai/claude-code"}},
       .kind = AgentKind::claude},
      {.id = "codex",
       .display_name = "Codex",
       .program = "codex",
       .login_program = "codex",
       .login_args = {"login"},
       .doc_link = "https://developers.openai.com/codex/cli",
       .install = InstallRecipe{"npm", "npm", {"install", "-g", "@openai/codex"}},
       .kind = AgentKind::codex},
      {.id = "opencode",
       .display_name = "OpenCode",
       .program = "opencode",
       .login_program = "opencode",
       .login_args = {"auth", "login"},
       .doc_link = "https://opencode.ai/docs",
       .install = InstallRecipe{"npm", "npm", {"install", "-g", "opencode-ai"}},
       .kind = AgentKind::opencode},
      {.id = "antigravity",
       .display_name = "Antigravity",
       .program = "agy",
       .login_program = "agy",
       .login_args = {},
       .doc_link = "https://antigravity.google/docs",
       .install = std::nullopt,
       .kind = AgentKind::antigravity},
  };
  return table;
}

// The match is exact and on `id`, not on the program name: "antigravity" is found, "agy" gives
// nullptr.
const AssistantInfo* find_assistant(std::string_view id) {
  const auto table = assistant_table();
  const auto found = std::ranges::find(table, id, &AssistantInfo::id);
  // The pointer leads into the static table, so it outlives the local span.
  return found == table.end() ? nullptr : &*found;
}

}  // namespace morvik::agents
