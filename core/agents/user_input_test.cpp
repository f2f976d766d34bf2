/*
 * Runs a table of byte strings through is_user_input and compares each answer with the expected
 * one. Many rows come in near pairs, where one changed byte or one extra byte turns a reply into
 * typing, so a loosened or tightened check shows up as a named row.
 */
#include "core/agents/user_input.hpp"

#include <gtest/gtest.h>

namespace morvik::agents {
namespace {

TEST(IsUserInput, TellsTypingFromTerminalReplies) {
  // The data are string views over literals, so a row must hold no NUL byte: the view would end
  // there.
  const struct {
    const char* name;
    std::string_view data;
    bool typing;
  } cases[] = {
      {"nothing", "", true},
      {"a lone escape", "\x1b", true},
      {"a carriage return", "\r", true},
      {"two letters", "ls", true},
      {"colour reply", "\x1b]11;rgb:0/0/0\x07", false},
      {"sgr mouse press", "\x1b[<0;10;20M", false},
      {"sgr mouse release", "\x1b[<0;10;20m", false},
      {"sgr shape with another final", "\x1b[<0;10;20x", true},
      {"sgr with nothing inside", "\x1b[<M", false},
      {"sgr holding a letter", "\x1b[<0;a;20M", true},
      {"x10 mouse report", "\x1b[M !!", false},
      {"x10 shape one byte longer", "\x1b[M !!!", true},
      {"bare introducer", "\x1b[", true},
      {"focus in", "\x1b[I", false},
      {"focus out", "\x1b[O", false},
      {"cursor up", "\x1b[A", true},
      {"cursor position report", "\x1b[12;40R", false},
      {"device attributes", "\x1b[?1;2c", false},
      {"secondary attributes", "\x1b[>0;276;0c", false},
      {"function key", "\x1b[15~", true},
      {"modified arrow", "\x1b[1;5A", true},
      {"a letter inside", "\x1b[1xR", true},
      {"non-ascii final", "\x1b[\xc3\xa9", true},
      {"non-ascii before a reply final", "\x1b[\xc3\xa9R", true},
      {"escape and text", "\x1bOA", true},
      {"pasted text", "hello world\r", true},
  };
  for (const auto& c : cases) {
    // Puts the row's name in the failure message, since the expectation line is the same for every
    // row.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_user_input(c.data), c.typing);
  }
}

}  // namespace
}  // namespace morvik::agents
