#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/pty/sequencer.hpp"

namespace morvik::pty {

// How long after a text its Enter is typed. The coding agents take a carriage
// return that comes in the same burst as other text as part of a paste (it
// stays in their input box); one that comes on its own some 50 to 300 ms
// later submits. 200 ms leaves room for a loaded machine.
inline constexpr std::uint64_t kSubmitPauseMs = 200;

// The steps that type `text` into a pane, its controls stripped
// (strip_controls): a text that ends in a carriage return (one meant to be
// submitted) is typed without it, then, after the pause, Enter on its own;
// any other text is typed as it is. When the pane's program has bracketed
// paste on, a text of several lines goes as a paste: Codex keeps a long text
// typed line by line in its box whatever follows, and takes a pasted one.
std::vector<SequencerStep> typing_steps(std::string_view text, bool bracketed_paste);

}  // namespace morvik::pty
