/*
 * Walks a pane through starting, ending and forgetting, then checks that end_of blocks until
 * another thread reports the end.
 */
#include "desktop/estado/assistant_runs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace morvik::estado {
namespace {

using namespace std::chrono_literals;

TEST(AssistantRuns, KeepsTheEndOfTheLastRunUntilTheNextStartsOrItIsForgotten) {
  AssistantRuns runs;
  // Never started, or started and forgotten: nothing, without waiting.
  runs.ended("p", "stray", 3);
  // With no run the wait is over at once, so the ten seconds are not spent.
  EXPECT_FALSE(runs.end_of("p", 10s).has_value());
  runs.starting("p");
  runs.forget("p");
  EXPECT_FALSE(runs.end_of("p", 10s).has_value());

  runs.starting("p");
  runs.ended("p", "out", 1);
  ASSERT_TRUE(runs.end_of("p", 0ms).has_value());
  EXPECT_EQ(runs.end_of("p", 0ms)->scrollback, "out");
  EXPECT_EQ(runs.end_of("p", 0ms)->code, 1u);

  // A new start wipes the end recorded above, and a zero limit then gives none.
  runs.starting("p");
  EXPECT_FALSE(runs.end_of("p", 0ms).has_value());
}

TEST(AssistantRuns, WaitsForTheEndOfARunStillGoing) {
  AssistantRuns runs;
  runs.starting("p");
  std::thread ender([&] {
    std::this_thread::sleep_for(100ms);
    runs.ended("p", "late", 0);
  });
  const auto end = runs.end_of("p", 10s);
  // Joined before the assertion, which may leave the test while the thread is still joinable.
  ender.join();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->scrollback, "late");
}

}  // namespace
}  // namespace morvik::estado
