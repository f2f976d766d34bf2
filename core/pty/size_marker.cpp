/*
 * Formats a terminal size as a scrollback marker: 80 by 24 gives the prefix, then 80;24 and BEL.
 */
#include "core/pty/size_marker.hpp"

#include <fmt/format.h>

namespace morvik::pty {

std::string size_marker(std::uint16_t cols, std::uint16_t rows) {
  return fmt::format("{}{};{}\x07", kSizeMarkerPrefix, cols, rows);
}

}  // namespace morvik::pty
