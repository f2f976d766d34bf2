/*
 * Holds a terminal's reader back by a count of unacknowledged output, kept under one mutex. sent()
 * raises the count, acknowledged() lowers it, and wait_for_room() sleeps until a change made on
 * another thread, or the stall deadline, releases it.
 */
#include "core/pty/output_flow.hpp"

#include <algorithm>

namespace morvik::pty {

void OutputFlow::sent(std::size_t units) {
  std::lock_guard lock(mutex_);
  // No notify: a higher count can't release a waiter.
  unacknowledged_ += units;
}

void OutputFlow::acknowledged(std::size_t units) {
  {
    std::lock_guard lock(mutex_);
    // An acknowledgement of output handed on before a restart may find less
    // outstanding than it covers.
    unacknowledged_ -= std::min(units, unacknowledged_);
    stalled_ = false;
    last_acknowledged_ = Clock::now();
  }
  changed_.notify_all();
}

void OutputFlow::drawn(bool drawn) {
  {
    std::lock_guard lock(mutex_);
    drawn_ = drawn;
    unacknowledged_ = 0;
    stalled_ = false;
  }
  changed_.notify_all();
}

void OutputFlow::end() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

void OutputFlow::wait_for_room() {
  std::unique_lock lock(mutex_);
  // Waiting starts above high but ends at low: with kPageOutputFlow, 1,000,001 units block until
  // 500,000 remain.
  if (!drawn_ || ended_ || stalled_ || unacknowledged_ <= limits_.high) return;
  const auto started = Clock::now();
  while (drawn_ && !ended_ && !stalled_ && unacknowledged_ > limits_.low) {
    // Taking the later time gives a long-idle view the full stall period, and each acknowledgement
    // renews it.
    const auto deadline = std::max(started, last_acknowledged_) + limits_.stall;
    if (Clock::now() >= deadline) {
      // Stays set, so later calls return at once until acknowledged() or drawn() clears it.
      stalled_ = true;
      return;
    }
    changed_.wait_until(lock, deadline);
  }
}

}  // namespace morvik::pty
