/*
 * Runs saved histories through history_end and closed_history_end and compares the closing bytes
 * exactly, escape sequences included. Each history is replayed from 20 columns by 8 rows until a
 * size marker in it says otherwise. Many cases differ only in where the hang-up mark stands
 * relative to entering and leaving the alternate screen, since that order decides whether its last
 * screen is drawn again.
 */
#include "core/pty/history_end.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/pty/hang_up_marker.hpp"
#include "core/pty/size_marker.hpp"

namespace morvik::pty {
namespace {

// The alternate screen left, and a scroll region the program left reset.
const std::string kLeave =
    "\x1b[0m\x1b[?1049l\x1b"
    "7\x1b[?6l\x1b[r\x1b"
    "8";

// A scroll region reset, the alternate screen already left.
const std::string kRegionReset =
    "\x1b[0m\x1b"
    "7\x1b[?6l\x1b[r\x1b"
    "8";

struct EndCase {
  const char* name;
  std::string history;
  std::string end;
};

TEST(HistoryEnd, GoesBelowWhatTheScreenShowsAtTheHistorysLastSize) {
  // Ends in a carriage return, after which a case adds its own count of rows down. The literals
  // break after \x1b because the hex escape would take the 7 or 8 as another digit.
  const std::string down =
      "\x1b[0m\x1b"
      "7\x1b[?6l\x1b[r\x1b"
      "8\r";
  // In the second case three lines on a 2-row screen leave b and c showing, so the cursor goes
  // down 1 from the top, where 8 rows would have made it 2. The oversized marker is held to 500
  // rows, so x lands on row 500, 499 below the top. Four line breaks after the leave exceed the
  // farewell's limit of three, so that screen is dropped.
  const EndCase cases[] = {
      {"nothing below the cursor", "done\r\n", "\x1b[0m\r\n"},
      {"rows below the cursor at the last marker's size", size_marker(20, 2) + "a\r\nb\r\nc\x1b[H",
       down + "\x1b[1B\r\n"},
      {"a coloured blank row below the cursor", "\x1b[3;1H\x1b[44m \x1b[H", down + "\x1b[2B\r\n"},
      {"a marker too large is held to a screen's size", "\x1b]7717;5000;99999999999\x07\x1b[600;1Hx\x1b[H",
       down + "\x1b[499B\r\n"},
      {"what only looks like a marker is output", "\x1b]7717;20;x\x07" + size_marker(20, 2) + "a\r\nb\x1b[H",
       down + "\x1b[1B\r\n"},
      {"the alternate screen is left, what it showed last drawn below", "$ a\r\n\x1b[?1049h\x1b[5;1Hui\x1b[H",
       kLeave + "\r\nui\r\n"},
      {"the last screen keeps its colours and wide characters",
       "\x1b[?1049h\x1b[1;31mred\x1b[0m \x1b[44mx\x1b[0m\r\n\x1b[38;5;200mz界\x1b[0m",
       kLeave + "\r\n\x1b[0;1;31mred\x1b[0m \x1b[0;44mx\x1b[0m\r\n\x1b[0;38;5;200mz界\x1b[0m\r\n"},
      {"a blank alternate screen adds no line", "\x1b[?1049h", kLeave + "\r\n"},
      {"an alternate screen its program left once hung up, a farewell after it",
       "$ a\r\n\x1b[?1049hui" + std::string(kHangUpMarker) + "\x1b[?1049l\r\nbye\r\n", kRegionReset + "\r\nui\r\n"},
      {"an alternate screen left long before the end stays gone",
       "\x1b[?1049hui" + std::string(kHangUpMarker) + "\x1b[?1049l1\r\n2\r\n3\r\n4\r\n", "\x1b[0m\r\n"},
      {"an alternate screen the user quit before the hang-up stays gone",
       "$ vim\r\n\x1b[?1049hui\x1b[?1049l$ " + std::string(kHangUpMarker), "\x1b[0m\r\n"},
      {"an alternate screen left with no hang-up stays gone", "$ vim\r\n\x1b[?1049hui\x1b[?1049l$ ", "\x1b[0m\r\n"},
      {"an alternate screen the user quit after an earlier run's hang-up stays gone",
       "$ a" + std::string(kHangUpMarker) + "\r\n$ vim\r\n\x1b[?1049hui\x1b[?1049l$ ", "\x1b[0m\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(history_end(c.history, 20, 8), c.end);
  }
}

TEST(ClosedHistoryEnd, DrawsTheAlternateScreensLastScreenBelowTheNormalScreensLines) {
  // No end here has the final line break, and the first is empty although b lies below the cursor,
  // as only a kept last screen yields any bytes.
  const EndCase cases[] = {
      {"the normal screen is left as it is", "a\r\nb\x1b[H", ""},
      {"the alternate screen's last screen", "$ a\r\n\x1b[?1049hdone", kLeave + "\r\ndone"},
      {"the last screen of a program that left it once hung up",
       "$ a\r\n\x1b[?1049hdone" + std::string(kHangUpMarker) + "\x1b[?1049l", kRegionReset + "\r\ndone"},
      {"a screen the user quit in a shell is left as it is", "$ vim\r\n\x1b[?1049hdone\x1b[?1049l$ ", ""},
      {"a screen the user quit in a restored shell is left as it is",
       std::string(kHangUpMarker) + "\r\n$ vim\r\n\x1b[?1049hdone\x1b[?1049l$ ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(closed_history_end(c.history, 20, 8), c.end);
  }
}

}  // namespace
}  // namespace morvik::pty
