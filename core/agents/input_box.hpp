#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/agent_kind.hpp"

namespace morvik::agents {

// Whether the agent's rendered screen shows the input box it reads a prompt
// from. An agent can be silent for long before it reads (OpenCode resuming a
// session draws nothing for some 20 seconds), and what is typed meanwhile is
// lost; the box is what each of them draws once it takes input:
// - Claude Code: its prompt line "❯" right below a rule of "─";
// - Codex: its composer line "› " (not a numbered choice "› 1." of a menu);
// - OpenCode: the "ctrl+p commands" hint below its box.
// An agent whose box is not known here (Antigravity, or none) counts as
// showing it.
bool input_box_shown(std::optional<AgentKind> kind, std::string_view screen);

// What the agent's input box shows of a text typed into it to be submitted.
enum class BoxLook : std::uint8_t {
  left,    // the box still holds it: its Enter was missed
  gone,    // the box shows something else: the agent took it
  unseen,  // no box on the screen (a menu, a dialog): it cannot tell
};

// Where `text` is, by the agent's last box line, below whatever the
// conversation already shows: left when that line begins with the text's
// first line's start or, for a text of several lines (typed as a paste), with
// the agent's placeholder for a large paste (Claude Code's "[Pasted text #N
// +M lines]", Codex's "[Pasted Content N chars]"). An Enter a busy agent took
// as a new line, or missed, leaves the prompt there. Each agent's own box
// line (Claude Code's "❯ ", Codex's "› ", not a menu's "› 1.") counts, and so
// does the "> " of earlier releases and of boxes not known here, bare or
// framed. OpenCode's box has no glyph and is not read: as for no agent and an
// empty text, the answer is gone.
BoxLook look_in_box(std::optional<AgentKind> kind, std::string_view screen, std::string_view text);

// Whether the agent's screen says it is at a turn, for an agent that tells
// its turn's end no other way: OpenCode shows "esc interrupt" under its box
// while it works and drops it once done. A loaded machine can keep such an
// agent from drawing for seconds, which reads as a quiet agent.
bool shows_itself_at_work(std::optional<AgentKind> kind, std::string_view screen);
// Whether the agent's screen is where its turn's end is read (OpenCode's).
bool work_shows_on_screen(std::optional<AgentKind> kind);

// How long a quiet agent whose box is not recognised, but which drew
// something, is still waited for before it is taken as ready: a release that
// draws its box otherwise, or a first-run screen nobody listed, would hold its
// prompt for good. Long enough for a slow start.
std::uint64_t unrecognised_box_wait_ms(std::optional<AgentKind> kind);

// Codex draws its composer seconds before its session is up, and a prompt
// submitted meanwhile can stay in the box unsent. It tells its terminal once
// it takes input, with the state report ESC ] 7501 ; state=idle.
bool reports_when_ready(std::optional<AgentKind> kind);

// The ready report looked for in an agent's output piece by piece, as the
// terminal is read: one split between two reads counts too.
class ReadyReportScan {
 public:
  // Whether the report ends in this piece or began in an earlier one.
  bool found_in(std::string_view piece);

 private:
  std::string tail_;  // the end of the earlier pieces, one byte short of a report
};

}  // namespace morvik::agents
