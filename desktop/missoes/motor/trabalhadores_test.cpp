#include "desktop/missoes/motor/trabalhadores.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tests/support/process.hpp"

namespace morvik::missoes {
namespace {

using morvik::test::wait_until;

TEST(MissionWorkers, StopWaitsForTheJobUnderWayAndStartsNoOther) {
  MissionWorkers workers(1);
  std::atomic<bool> first_started{false};
  std::atomic<bool> first_done{false};
  std::atomic<bool> queued_ran{false};
  std::atomic<bool> finished_ran{false};
  workers.run([&] {
    first_started = true;
    // Still working when the stop comes.
    wait_until([&] { return workers.stopping(); }, std::chrono::seconds(30));
    first_done = true;
  });
  workers.run([&] { queued_ran = true; });
  workers.finish([&] { finished_ran = true; });
  ASSERT_TRUE(wait_until([&] { return first_started.load(); }));

  workers.stop();
  EXPECT_TRUE(first_done) << "stop returned before the job under way ended";
  EXPECT_FALSE(queued_ran) << "a job queued before the stop started after it";
  EXPECT_TRUE(finished_ran) << "work that must not be lost was dropped";

  workers.run([&] { queued_ran = true; });
  workers.stop();
  EXPECT_FALSE(queued_ran) << "a job handed over after the stop ran";
}

// A tab closed while the application quits hands its cleanup over after the
// workers stopped: it runs all the same, on the thread that handed it over.
TEST(MissionWorkers, ACleanupHandedOverAfterTheStopStillRuns) {
  MissionWorkers workers(1);
  workers.stop();
  std::atomic<bool> ran{false};
  workers.finish([&] { ran = true; });
  EXPECT_TRUE(ran) << "the cleanup was dropped";
  EXPECT_FALSE(workers.busy());
}

// What waits for the cleanups is called once the last of them ended, and at
// once when none runs.
TEST(MissionWorkers, WhenIdleCallsOnceTheLastCleanupEnded) {
  MissionWorkers workers(2);
  std::atomic<bool> release{false};
  std::atomic<int> ended{0};
  for (int i = 0; i < 2; ++i) {
    workers.finish([&] {
      (void)wait_until([&] { return release.load(); });
      ++ended;
    });
  }
  EXPECT_TRUE(workers.busy());
  std::atomic<int> seen{-1};
  workers.when_idle([&] { seen = ended.load(); });
  EXPECT_EQ(seen, -1);
  release = true;
  EXPECT_TRUE(wait_until([&] { return seen.load() == 2; }));
  EXPECT_FALSE(workers.busy());
  bool at_once = false;
  workers.when_idle([&] { at_once = true; });
  EXPECT_TRUE(at_once);
}

TEST(MissionWorkers, AJobThatThrowsLeavesTheWorkersRunning) {
  MissionWorkers workers(1);
  std::atomic<bool> after{false};
  workers.run([] { throw std::runtime_error("falhou"); });
  workers.run([&] { after = true; });
  EXPECT_TRUE(wait_until([&] { return after.load(); }));
}

}  // namespace
}  // namespace morvik::missoes
