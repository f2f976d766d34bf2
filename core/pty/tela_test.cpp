/*
 * Feeds byte strings to the emulated screen and compares the text it renders. A table covers
 * complete outputs, each on a fresh screen, and a separate test covers input cut inside a sequence
 * or a character.
 */
#include "core/pty/tela.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvik::pty {
namespace {

struct ScreenCase {
  const char* name;
  std::string bytes;
  std::uint16_t cols;
  std::uint16_t rows;
  std::string expected;
};

TEST(TextoDaTela, RendersTheVisibleScreenAsLines) {
  // The size shapes the result as much as the bytes do. On 5 by 2, four lines scroll twice and
  // leave 3 and 4; a size of 0 by 0 becomes one cell, where each letter of xyz pushes out the one
  // before and z remains.
  const ScreenCase cases[] = {
      {"plain lines lose trailing blanks and final breaks", "ab  \r\ncd\r\n\r\n", 10, 5, "ab\ncd"},
      {"empty output is empty text", "", 10, 3, ""},
      {"blank rows between text stay", "top\r\n\r\n\r\nbottom", 10, 5, "top\n\n\nbottom"},
      {"inner blanks are kept", "a\x1b[5Gb", 10, 2, "a   b"},
      {"a clear screen wipes earlier output", "old text\x1b[2J\x1b[Hnew", 20, 3, "new"},
      {"cursor moves overwrite in place", "hello\rJ", 10, 2, "Jello"},
      {"long lines wrap at the width", "abcdefgh", 4, 3, "abcd\nefgh"},
      {"scrolled-off rows are gone", "1\r\n2\r\n3\r\n4", 5, 2, "3\n4"},
      {"colours leave only the text", "\x1b[1;31mred\x1b[0m plain", 20, 2, "red plain"},
      {"the alternate screen is what shows", "main\x1b[?1049h\x1b[Halt screen", 20, 3, "alt screen"},
      {"leaving the alternate screen shows the main one", "main\x1b[?1049halt\x1b[?1049l", 20, 3, "main"},
      {"UTF-8 and wide characters", "ação ❯ 日本", 20, 2, "ação ❯ 日本"},
      {"zero size counts as one cell", "xyz", 0, 0, "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texto_da_tela(c.bytes, c.cols, c.rows), c.expected);
  }
}

TEST(TelaTerminal, KeepsItsStateAcrossFeedsSplitMidSequence) {
  TelaTerminal tela(20, 3);
  // ESC [31m is cut after the 3; a parser that started afresh with each feed would show "1m" as
  // text before "ver".
  tela.feed("\x1b[3");
  tela.feed("1mver");
  tela.feed("\xc3");  // first byte of "é"
  tela.feed("\xa9 ok");
  EXPECT_EQ(tela.texto(), "veré ok");
}

}  // namespace
}  // namespace morvik::pty
