/*
 * Feeds pieces of terminal output to a PasteModeWatch and checks the setting left after the last
 * one.
 */
#include "core/pty/paste_mode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvik::pty {
namespace {

TEST(PasteModeWatch, FollowsTheProgramsBracketedPasteSetting) {
  const struct {
    const char* name;
    // Each piece is one feed call, so a sequence cut between two must be completed from what the
    // watch kept.
    std::vector<std::string> pieces;
    bool on;
  } cases[] = {
      {"never asked", {"hello\r\n\x1b[?25h"}, false},
      {"turned on", {"\x1b[?2004h"}, true},
      {"among other modes", {"\x1b[?1004;2004;1049h"}, true},
      {"turned off again", {"\x1b[?2004h", "text", "\x1b[?2004l"}, false},
      {"split across pieces", {"\x1b[?20", "04h"}, true},
      {"split after the escape", {"x\x1b", "[?2004h"}, true},
      {"a full reset",
       {"\x1b[?2004h\x1b"
        "c"},
       false},
      {"another mode", {"\x1b[?20041h\x1b[?1004h\x1b[2004h"}, false},
      {"an OSC in between", {"\x1b[?2004h\x1b]0;title\x07"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new watch per case, since the setting carries over from one feed to the next.
    PasteModeWatch watch;
    for (const auto& piece : c.pieces) watch.feed(piece);
    EXPECT_EQ(watch.on(), c.on);
  }
}

}  // namespace
}  // namespace morvik::pty
