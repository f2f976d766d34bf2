// The application state going away while its terminals are busy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/paineis/test_paineis.hpp"

namespace morvik::paineis {
namespace {

// The world's callback and typing writer keep pointing at the state while
// it is destroyed: only the state's own teardown keeps the terminal threads
// off its parts (the trackers every output line reaches, the terminals the
// typing goes to).
TEST(Teardown, TheStateGoesWhileItsPanesPrintAndAreTypedInto) {
  // One data folder for every round: a new state over it opens quickly.
  test::PaneWorld w;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    if (!w.st) w.st = w.build_state();
    std::vector<std::string> panes;
    for (int i = 0; i < 3; ++i) {
      const std::string pane = "pane-" + std::to_string(i);
      w.st->trackers.insert_tracker(pane);
      ASSERT_TRUE(w.run_in(pane, {"sh", "-c", "while :; do echo tick; done"}));
      panes.push_back(pane);
    }
    for (const auto& pane : panes) {
      ASSERT_TRUE(w.wait_for_output(pane, "tick"));
      std::vector<pty::SequencerStep> typing;
      for (int step = 0; step < 200; ++step) {
        typing.push_back(pty::TextStep{"x"});
        typing.push_back(pty::PauseStep{1});
      }
      w.st->sequencer.enqueue(pane, w.st->pty.terminal_exists(pane).value(), std::move(typing));
    }
    w.st.reset();
  }
}

}  // namespace
}  // namespace morvik::paineis
