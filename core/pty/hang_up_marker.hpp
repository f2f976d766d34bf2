#pragma once
#include <string_view>

namespace morvik::pty {

// The private sequence ESC "]7718" BEL that marks in a scrollback where the
// terminal's program was hung up: what follows it the program printed on its
// way out. It is never sent to the child, and a terminal ignores it.
inline constexpr std::string_view kHangUpMarker = "\x1b]7718\x07";

}  // namespace morvik::pty
