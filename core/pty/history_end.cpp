#include "core/pty/history_end.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "core/pty/hang_up_marker.hpp"
#include "core/pty/size_marker.hpp"
#include "core/pty/tela.hpp"

namespace morvik::pty {
namespace {

// Any program can print a size marker; a replay holds its size to what a
// screen could show, as the page replaying the history does.
constexpr std::uint16_t kMaxReplayCols = 1000;
constexpr std::uint16_t kMaxReplayRows = 500;

// The size a marker at the start of `text` records, each number held to 1 and
// the limit above, and the marker's length.
struct MarkerSize {
  std::uint16_t cols;
  std::uint16_t rows;
  std::size_t length;
};

std::optional<MarkerSize> marker_at(std::string_view text) {
  std::size_t at = kSizeMarkerPrefix.size();
  const auto number = [&](char after, std::uint16_t max) -> std::optional<std::uint16_t> {
    unsigned value = 0;
    const std::size_t first = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      value = std::min<unsigned>(value * 10 + static_cast<unsigned>(text[at] - '0'), max);
    }
    if (at == first || at == text.size() || text[at] != after) return std::nullopt;
    ++at;
    return static_cast<std::uint16_t>(std::max(value, 1u));
  };
  const auto cols = number(';', kMaxReplayCols);
  if (!cols) return std::nullopt;
  const auto rows = number('\x07', kMaxReplayRows);
  if (!rows) return std::nullopt;
  return MarkerSize{*cols, *rows, at};
}

// Feeds the history to the screen, at each size marker taking its size.
void replay_history(TelaTerminal& tela, std::string_view history) {
  for (auto at = history.find(kSizeMarkerPrefix); at != std::string_view::npos; at = history.find(kSizeMarkerPrefix)) {
    const auto marker = marker_at(history.substr(at));
    // What only looks like a marker is output as any other.
    const std::size_t fed = marker ? at : at + kSizeMarkerPrefix.size();
    tela.feed(history.substr(0, fed));
    if (marker) tela.resize(marker->cols, marker->rows);
    history.remove_prefix(marker ? at + marker->length : fed);
  }
  tela.feed(history);
}

struct Closing {
  std::string bytes;  // `history_end` without its line break
  bool kept_last_screen = false;
};

// A program that answers a hang-up by quitting leaves the alternate screen on
// its way out, taking what the user saw of it along; a farewell of a few lines
// may follow. Anything longer after the leave is another program's output. A
// leave before the hang-up was the user's doing (vim quit in a shell): that
// screen went as they meant.
constexpr std::size_t kFarewellLineBreaks = 3;
constexpr std::string_view kLeaveSequences[] = {"\x1b[?1049l", "\x1b[?1047l", "\x1b[?47l"};
constexpr std::string_view kEnterSequences[] = {"\x1b[?1049h", "\x1b[?1047h", "\x1b[?47h"};

struct Found {
  std::size_t at = std::string_view::npos;
  std::size_t length = 0;
};

// The last of `sequences` in `history`.
template <std::size_t N>
Found last_of(std::string_view history, const std::string_view (&sequences)[N]) {
  Found last;
  for (const std::string_view sequence : sequences) {
    const auto found = history.rfind(sequence);
    if (found != std::string_view::npos && (last.at == std::string_view::npos || found > last.at)) {
      last = {found, sequence.size()};
    }
  }
  return last;
}

// What the alternate screen showed when the history's program left it after
// it was hung up; empty when it did not. The program was on that screen when
// the hang-up came: a restored history holds an earlier run's mark, and a
// screen entered after it was left by the user.
std::string screen_left_at_the_end(std::string_view history, std::uint16_t cols, std::uint16_t rows) {
  const auto [at, length] = last_of(history, kLeaveSequences);
  const auto entered = last_of(history, kEnterSequences).at;
  const auto hung_up = history.rfind(kHangUpMarker);
  if (at == std::string_view::npos || hung_up == std::string_view::npos || at < hung_up) return {};
  if (entered != std::string_view::npos && entered > hung_up) return {};
  if (static_cast<std::size_t>(std::ranges::count(history.substr(at + length), '\n')) > kFarewellLineBreaks) return {};
  TelaTerminal tela(std::min(cols, kMaxReplayCols), std::min(rows, kMaxReplayRows));
  replay_history(tela, history.substr(0, at));
  return tela.on_alternate_screen() ? tela.rows_as_output() : std::string();
}

Closing closing(std::string_view history, std::uint16_t cols, std::uint16_t rows) {
  TelaTerminal tela(std::min(cols, kMaxReplayCols), std::min(rows, kMaxReplayRows));
  replay_history(tela, history);
  std::string end = "\x1b[0m";
  std::string last_screen;
  const bool alternate = tela.on_alternate_screen();
  if (alternate) {
    // The program's last screen would go with the alternate screen; it is
    // what the user saw of that program.
    last_screen = tela.rows_as_output();
    // Back where the program entered it, as it would have on leaving.
    constexpr std::string_view kLeave = "\x1b[?1049l";
    end += kLeave;
    tela.feed(kLeave);
  } else {
    last_screen = screen_left_at_the_end(history, cols, rows);
  }
  // An agent's box may lie below the cursor it left inside, and a scroll
  // region the program left would hold the rows drawn below. The region is
  // reset between a save and a restore, as resetting it moves the cursor.
  const int below = tela.lowest_drawn_row() - tela.cursor_row();
  if (below > 0 || alternate || !last_screen.empty()) {
    end +=
        "\x1b"
        "7\x1b[?6l\x1b[r\x1b"
        "8";
  }
  if (below > 0) end += fmt::format("\r\x1b[{}B", below);
  if (!last_screen.empty()) end += "\r\n" + last_screen;
  return {std::move(end), alternate || !last_screen.empty()};
}

}  // namespace

std::string history_end(std::string_view history, std::uint16_t cols, std::uint16_t rows) {
  return closing(history, cols, rows).bytes + "\r\n";
}

std::string closed_history_end(std::string_view history, std::uint16_t cols, std::uint16_t rows) {
  auto end = closing(history, cols, rows);
  return end.kept_last_screen ? std::move(end.bytes) : std::string();
}

}  // namespace morvik::pty
