#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "desktop/paineis/ui.hpp"

namespace morvik::paineis {

// Joins what each pane's terminal prints into few "pty-output" events: a page
// pays far more for each event it is handed than for the bytes in it.
//
// The first piece after a quiet spell goes out at once, so an echo waits for
// nothing. What a pane prints within `window` of its last event waits and goes
// out as one event when the window ends, or at once when `limit` bytes wait.
// A pane's events carry its output byte for byte and in order, and a pane
// quiet for a window holds no memory here.
class OutputCoalescer {
 public:
  OutputCoalescer(Ui& ui, std::chrono::milliseconds window, std::size_t limit);
  // Output still waiting is dropped: there is no page left to show it to.
  ~OutputCoalescer();
  OutputCoalescer(const OutputCoalescer&) = delete;
  OutputCoalescer& operator=(const OutputCoalescer&) = delete;

  // Any thread; sends on the caller's thread only what is due now.
  void output(const std::string& pane, std::string text);
  // Sends what the pane has waiting before returning, so an event emitted
  // next (its exit) reaches the page after all of its output.
  void flush(const std::string& pane);

 private:
  struct Pane;
  using Clock = std::chrono::steady_clock;

  void send_waiting(Pane& pane);
  void run_timer();

  Ui& ui_;
  const std::chrono::milliseconds window_;
  const std::size_t limit_;
  std::mutex mutex_;  // taken after a pane's `sending`, never before it
  std::condition_variable wake_;
  std::map<std::string, std::shared_ptr<Pane>, std::less<>> panes_;  // the panes inside a window
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace morvik::paineis
