#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>

namespace morvik::pty {

// How far a terminal's output may run ahead of the view that draws it,
// counted in UTF-16 code units: the length of the text as the page's strings
// count it, whatever its UTF-8 size.
struct OutputFlowLimits {
  // By default nothing is waited for: a terminal read only by the back end
  // (a usage probe's) has no view to answer.
  std::size_t high = std::numeric_limits<std::size_t>::max();  // the reader stops above this much unacknowledged output
  std::size_t low = 0;                                         // and goes on once the view brought it down to this
  std::chrono::milliseconds stall{0};  // a view silent this long while the reader waits is not waited for
};

// For the terminals a page draws. The marks stand well above what a flooding
// pane has in transit between its reader and the page's parser, so a page
// that keeps up is never waited for, and 20 panes flooding at once still hold
// about a megabyte each. A loaded page acknowledges a flooding pane every
// second or two; silent much longer than that, it is taken to have gone.
inline constexpr OutputFlowLimits kPageOutputFlow{.high = 1'000'000, .low = 500'000, .stall = std::chrono::seconds(10)};

// What a terminal handed on and its view has not acknowledged yet. While that
// is too much the terminal's reader waits, so a program printing faster than
// the view draws blocks on its writes, as on a real terminal, instead of
// piling output up on its way to the view; the scrollback and the tracker
// lose nothing.
//
// Only a terminal a view draws is ever waited for: one nobody looks at (a
// mission task's pane off screen, every pane of a hidden window) keeps its
// program printing at the program's own rate.
//
// A view is waited for from the moment it draws: output handed on before its
// first acknowledgement counts too, or a flood would be queued whole before
// the view could answer. A view silent for `stall` while the reader waits
// (one that does not take part, or has gone) is not waited for again until
// it acknowledges; the count goes on meanwhile, so a slow view that answers
// late is held to what it still has to draw.
class OutputFlow {
 public:
  // `drawn`: a view draws the terminal from its first output.
  OutputFlow(OutputFlowLimits limits, bool drawn) : limits_(limits), drawn_(drawn) {}

  // Counted before the output is handed on, so its acknowledgement never
  // arrives first.
  void sent(std::size_t units);
  void acknowledged(std::size_t units);
  // A view starts drawing the terminal, or draws it anew: what it or an
  // earlier view was handed before is not waited for. Or no view draws it
  // any more, and the reader waits for none.
  void drawn(bool drawn);
  // The terminal is gone or its child ended: its reader never waits again.
  void end();
  // Returns once the view has room, or is not waited for.
  void wait_for_room();

 private:
  using Clock = std::chrono::steady_clock;

  const OutputFlowLimits limits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool drawn_;
  std::size_t unacknowledged_ = 0;
  bool stalled_ = false;
  bool ended_ = false;
  Clock::time_point last_acknowledged_{};
};

}  // namespace morvik::pty
