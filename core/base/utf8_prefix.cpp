/*
 * Cuts text by counting starting bytes, returning a view into the caller's bytes.
 */
#include "core/base/utf8_prefix.hpp"

namespace morvik {

std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Cutting at the next start keeps the last character's continuation bytes.
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace morvik
