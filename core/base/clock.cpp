/*
 * Supplies the real clocks and a hand-moved one behind the Clock interface. Unix times derive from
 * the virtual now(), so they follow a ManualClock as well.
 */
#include "core/base/clock.hpp"

namespace morvik {

std::int64_t Clock::unix_seconds() const {
  // The cast drops the fraction: 1999 ms after the epoch gives 1.
  return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}

std::int64_t Clock::unix_millis() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point SystemClock::now() const { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point SystemClock::steady_now() const { return std::chrono::steady_clock::now(); }

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

ManualClock::ManualClock(std::chrono::system_clock::time_point start) : wall_(start) {}

// Only the test moves it, from one thread at a time.
void ManualClock::advance(std::chrono::nanoseconds by) {
  wall_.store(wall_.load() + std::chrono::duration_cast<std::chrono::system_clock::duration>(by));
  // The two clocks are stored separately, so a concurrent reader may see the wall time moved
  // before the steady time.
  steady_.store(steady_.load() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(by));
}

}  // namespace morvik
