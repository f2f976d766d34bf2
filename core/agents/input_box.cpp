#include "core/agents/input_box.hpp"

#include <vector>

#include "core/agents/text_lines.hpp"

namespace morvik::agents {
namespace {

std::string_view skip_spaces(std::string_view line) {
  const auto first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

bool claude_box(const std::vector<std::string_view>& lines) {
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (skip_spaces(lines[i]).starts_with("❯") && skip_spaces(lines[i - 1]).starts_with("──")) return true;
  }
  return false;
}

bool codex_composer(const std::vector<std::string_view>& lines) {
  for (const auto line : lines) {
    const auto text = skip_spaces(line);
    if (!text.starts_with("› ")) continue;
    const auto rest = text.substr(std::string_view("› ").size());
    const auto digits = rest.find_first_not_of("0123456789");
    const bool menu_choice = digits != 0 && digits != std::string_view::npos && rest[digits] == '.';
    if (!menu_choice) return true;
  }
  return false;
}

}  // namespace

bool input_box_shown(std::optional<AgentKind> kind, std::string_view screen) {
  if (!kind) return true;
  const auto lines = text_lines(screen);
  switch (*kind) {
    case AgentKind::claude: return claude_box(lines);
    case AgentKind::codex: return codex_composer(lines);
    case AgentKind::opencode: return screen.find("ctrl+p commands") != std::string_view::npos;
    case AgentKind::antigravity: return true;
  }
  return true;
}

std::uint64_t unrecognised_box_wait_ms(std::optional<AgentKind> kind) {
  if (!kind) return 0;
  switch (*kind) {
    case AgentKind::claude: return 20'000;
    case AgentKind::codex: return 15'000;
    case AgentKind::opencode: return 30'000;
    case AgentKind::antigravity: return 0;
  }
  return 0;
}

bool reports_when_ready(std::optional<AgentKind> kind) { return kind == AgentKind::codex; }

bool holds_ready_report(std::string_view output) {
  return output.find("\x1b]7501;state=idle") != std::string_view::npos;
}

}  // namespace morvik::agents
