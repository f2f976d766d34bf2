/*
 * Checks that utf16_length counts the UTF-16 units of a UTF-8 text, not its bytes or its
 * characters.
 */
#include "core/pty/output_flow.hpp"

#include <gtest/gtest.h>

namespace morvik::pty {
namespace {

TEST(Utf16Length, CountsWhatAPageStringOfTheTextCounts) {
  struct Case {
    const char* name;
    std::string_view text;
    // One unit per code point up to U+FFFF and two above it: 😀x is five bytes but three units.
    std::size_t units;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"ASCII and escapes", "ab\x1b[0m\r\n", 8},
      {"two and three bytes", "ção→", 4},
      {"outside the basic plane: a surrogate pair", "😀x", 3},
      {"a replacement character", "\uFFFD", 1},
      {"all of them across eight-byte blocks", "ab😀ção→😀xyz😀😀 e mais texto → fim", 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16_length(c.text), c.units);
  }
}

}  // namespace
}  // namespace morvik::pty
