/*
 * Tests the wait against a clock that moves only by hand, so intervals of minutes pass without
 * real delay. The waiting call runs on another thread, and contagens tells the test that a
 * countdown has fixed its deadline before the clock moves. Moving the clock must also notify the
 * timer, because its condition variable sleeps in real time.
 */
#include "desktop/limites/wake_timer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "tests/support/process.hpp"

namespace morvik::limites {
namespace {

using namespace std::chrono_literals;

// Monotonic time that moves only when the test says; safe across threads.
class SteadyByHand final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return {}; }
  std::chrono::steady_clock::time_point steady_now() const override {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns_.load()));
  }
  void advance(std::chrono::nanoseconds by) { ns_ += by.count(); }

 private:
  std::atomic<std::int64_t> ns_{0};
};

struct Timer : ::testing::Test {
  SteadyByHand clock;
  WakeTimer timer{5min, clock};

  // A wait that has started counting its interval.
  std::future<bool> wait() {
    // Read before the thread starts: a later read could already include the new countdown, and the
    // check would wait for one more.
    const auto antes = timer.contagens();
    auto f = std::async(std::launch::async, [this] { return timer.esperar(); });
    counting_again(antes);
    return f;
  }
  void counting_again(std::uint64_t antes) {
    EXPECT_TRUE(morvik::test::wait_until([&] { return timer.contagens() > antes; }));
  }
  void advance(std::chrono::nanoseconds by) {
    clock.advance(by);
    timer.relogio_mudou();
  }
  // A wait that has not ended yet; a short real pause lets a wrong wake show.
  static bool still_waiting(std::future<bool>& f) { return f.wait_for(100ms) == std::future_status::timeout; }
};

TEST_F(Timer, FiresAfterAFullIntervalAndEndsWhenStopped) {
  auto first = wait();
  advance(5min - 1ns);
  EXPECT_TRUE(still_waiting(first));
  advance(1ns);
  EXPECT_TRUE(first.get());

  auto second = wait();
  timer.parar();
  EXPECT_FALSE(second.get());
  EXPECT_FALSE(timer.esperar());
}

TEST_F(Timer, ADisabledTimerNeverFiresAndEnablingStartsAFullInterval) {
  timer.set_enabled(false);
  auto f = std::async(std::launch::async, [this] { return timer.esperar(); });
  advance(60min);
  EXPECT_TRUE(still_waiting(f));
  EXPECT_EQ(timer.contagens(), 0u);
  timer.set_enabled(true);
  // If the clock moved before the thread fixed its deadline, the five minutes advanced below would
  // fall short of it.
  counting_again(0);
  advance(4min);
  EXPECT_TRUE(still_waiting(f));
  advance(1min);
  EXPECT_TRUE(f.get());
}

TEST_F(Timer, AChangeRestartsAFullIntervalButTheSameFlagDoesNot) {
  auto f = wait();
  advance(4min);
  const auto antes = timer.contagens();
  timer.set_intervalo(2min);
  counting_again(antes);
  // The new interval counts from minute 4, so the deadline is minute 6. At minute 5, where the
  // first countdown would have ended, the wait must still hold.
  advance(1min);
  EXPECT_TRUE(still_waiting(f));
  timer.set_enabled(true);  // already on: nothing restarts
  advance(1min);
  EXPECT_TRUE(f.get());
  EXPECT_EQ(timer.intervalo(), 2min);
}

}  // namespace
}  // namespace morvik::limites
