#include "core/agents/input_box.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/agents/text_lines.hpp"
#include "core/base/utf8.hpp"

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

// What follows a glyph in a menu's choice ("1. Trust and continue"), which
// the agents mark with their box's glyph.
bool menu_choice(std::string_view rest) {
  const auto digits = rest.find_first_not_of("0123456789");
  return digits != 0 && digits != std::string_view::npos && rest[digits] == '.';
}

bool codex_composer(const std::vector<std::string_view>& lines) {
  for (const auto line : lines) {
    const auto text = skip_spaces(line);
    if (!text.starts_with("› ")) continue;
    if (!menu_choice(text.substr(std::string_view("› ").size()))) return true;
  }
  return false;
}

// The start of the text's first line the box shows whole however narrow the
// pane: up to kShownCodePoints code points, blanks at its ends dropped.
constexpr std::size_t kShownCodePoints = 24;

std::string_view first_line_start(std::string_view text) {
  text = trim_unicode_whitespace(text.substr(0, text.find_first_of("\r\n")));
  std::size_t end = 0;
  for (std::size_t points = 0; end < text.size() && points < kShownCodePoints; ++points) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return trim_unicode_whitespace(text.substr(0, end));
}

// The box line a text typed into the agent sits on. Besides each agent's own
// glyph, the "> " of earlier releases (bare, or inside a frame "│ > ") and of
// boxes not known here: a prompt whose Enter was missed there needs another
// as much. OpenCode's box has no glyph, and a "> " on its screen is the
// conversation's.
std::optional<std::string_view> box_line_text(std::optional<AgentKind> kind, std::string_view line) {
  std::string_view glyph;
  if (kind == AgentKind::claude) glyph = "❯";
  if (kind == AgentKind::codex) glyph = "›";
  auto shown = skip_spaces(line);
  if (!glyph.empty() && shown.starts_with(glyph)) {
    const auto rest = shown.substr(glyph.size());
    if (menu_choice(skip_spaces(rest))) return std::nullopt;
    return rest;
  }
  if (kind == AgentKind::opencode) return std::nullopt;
  if (shown.starts_with("│")) shown = skip_spaces(shown.substr(std::string_view("│").size()));
  if (shown == ">" || shown.starts_with("> ")) return shown.substr(1);
  return std::nullopt;
}

// The digits at the start of `text`, dropped; false when there are none.
bool skip_number(std::string_view& text) {
  const auto digits = std::min(text.find_first_not_of("0123456789"), text.size());
  text.remove_prefix(digits);
  return digits > 0;
}

bool skip(std::string_view& text, std::string_view part) {
  if (!text.starts_with(part)) return false;
  text.remove_prefix(part.size());
  return true;
}

// Whether the box line shows, where a paste begins, the placeholder the agent
// puts in place of a large one: Claude Code's "[Pasted text #1 +4 lines]"
// ("[Pasted text #2]" for one long line), Codex's "[Pasted Content 1861
// chars]".
bool shows_paste_placeholder(AgentKind kind, std::string_view shown) {
  switch (kind) {
    case AgentKind::claude:
      if (!skip(shown, "[Pasted text #") || !skip_number(shown)) return false;
      if (skip(shown, "]")) return true;
      return skip(shown, " +") && skip_number(shown) && (skip(shown, " lines]") || skip(shown, " line]"));
    case AgentKind::codex: return skip(shown, "[Pasted Content ") && skip_number(shown) && skip(shown, " chars]");
    case AgentKind::opencode:
    case AgentKind::antigravity: return false;
  }
  return false;
}

}  // namespace

BoxLook look_in_box(std::optional<AgentKind> kind, std::string_view screen, std::string_view text) {
  if (text.ends_with('\r')) text.remove_suffix(1);
  // Only a text of several lines is typed as a paste.
  const bool pasted = text.find_first_of("\r\n") != std::string_view::npos;
  const auto start = first_line_start(text);
  if (!kind || kind == AgentKind::opencode || (start.empty() && !pasted)) return BoxLook::gone;
  const auto lines = text_lines(screen);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    auto shown = box_line_text(kind, *line);
    if (!shown) continue;
    // The glyph and the text are apart by a space, or a no-break space.
    constexpr std::string_view kNoBreakSpace = "\u00a0";
    while (shown->starts_with(' ') || shown->starts_with(kNoBreakSpace)) {
      shown->remove_prefix(shown->starts_with(' ') ? 1 : kNoBreakSpace.size());
    }
    const bool left = (!start.empty() && shown->starts_with(start)) ||
                      (pasted && shows_paste_placeholder(*kind, *shown));
    return left ? BoxLook::left : BoxLook::gone;
  }
  return BoxLook::unseen;
}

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

bool work_shows_on_screen(std::optional<AgentKind> kind) { return kind == AgentKind::opencode; }

bool shows_itself_at_work(std::optional<AgentKind> kind, std::string_view screen) {
  return work_shows_on_screen(kind) && screen.find("esc interrupt") != std::string_view::npos;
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

bool ReadyReportScan::found_in(std::string_view piece) {
  constexpr std::string_view kReport = "\x1b]7501;state=idle";
  constexpr std::size_t kKept = kReport.size() - 1;
  // A report begun in the earlier pieces ends within this one's first bytes.
  std::string seam = tail_;
  seam.append(piece.substr(0, kKept));
  if (seam.find(kReport) != std::string::npos || piece.find(kReport) != std::string_view::npos) return true;
  if (piece.size() >= kKept) {
    tail_.assign(piece.substr(piece.size() - kKept));
  } else {
    tail_ = seam.substr(seam.size() - std::min(seam.size(), kKept));
  }
  return false;
}

}  // namespace morvik::agents
