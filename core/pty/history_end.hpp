#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace morvik::pty {

// What a pane's saved history is closed with before a new program's output
// follows it, so that the program starts on a line of its own below all the
// history shows, wherever the last program left the cursor: the character
// attributes reset; the alternate screen left, when the history ends on it;
// when anything shows below the cursor, the scroll region reset and the
// cursor taken down to the lowest row that does; what the alternate screen
// showed last drawn again there on a line of its own, since it is what the
// user saw of the program that left it (as it is when the program left it
// only on its way out, once hung up (kHangUpMarker), with a farewell of a few
// lines at most after it); then a line break.
// `cols` x `rows` is the size before the history's first size marker.
std::string history_end(std::string_view history, std::uint16_t cols, std::uint16_t rows);

// What a closed terminal's history is shown with: nothing when it ends on the
// normal screen and its program did not leave the alternate screen only on
// its way out once hung up, else what `history_end` closes it with, without the line
// break, so the history ends on what its program showed last and the lines
// before that program stay within reach.
std::string closed_history_end(std::string_view history, std::uint16_t cols, std::uint16_t rows);

}  // namespace morvik::pty
