#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace morvik::pty {

// The private sequence ESC "]7717;" cols ";" rows BEL that records a terminal
// size inside a scrollback, so a replay can be drawn at the width it was
// printed at. It is never sent to the child.
inline constexpr std::string_view kSizeMarkerPrefix = "\x1b]7717;";

std::string size_marker(std::uint16_t cols, std::uint16_t rows);

}  // namespace morvik::pty
