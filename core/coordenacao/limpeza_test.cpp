/*
 * Checks limpar_controles against a table of inputs, from plain controls to broken UTF-8 and
 * characters that must pass unchanged.
 */
#include "core/coordenacao/limpeza.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvik::coordenacao {
namespace {

TEST(LimparControles, ReplacesEachControlOrInvisibleCharacterByOneSpace) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Runs are not collapsed: CR and LF give two spaces. The row of neighbours holds code points
  // just outside the replaced ranges, such as U+2010 after U+200F and U+2065 before U+2066, so a
  // range widened by one fails there.
  const Case cases[] = {
      {"empty", "", ""},
      {"tab, CR and LF", "a\tb\r\nc", "a b  c"},
      {"only replaced characters", "\x01\x7f\xc2\x9f", "   "},
      {"right-to-left override keeps the order", "ab\u202Ecd", "ab cd"},
      {"zero width space, marks, isolates, BOM", "\u200B\u200F\u2066\u2069\uFEFF", "     "},
      {"line and paragraph separators", "x\u2028\u2029y", "x  y"},
      {"neighbours of the ranges pass", "\u2010\u2027\u202F\u00A0\u2065\u206A", "\u2010\u2027\u202F\u00A0\u2065\u206A"},
      {"an ESC after a cut lead byte is still replaced", "\xc3\x1b[201~", "\xc3 [201~"},
      {"continuation bytes in 0x80-0x9F belong to their character", "\xc3\x89 \xe2\x80\xa6", "\xc3\x89 \xe2\x80\xa6"},
      {"accents, combining marks, emoji pass", "ação e\u0301 \U0001F600", "ação e\u0301 \U0001F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(limpar_controles(c.in), c.out);
  }
}

}  // namespace
}  // namespace morvik::coordenacao
