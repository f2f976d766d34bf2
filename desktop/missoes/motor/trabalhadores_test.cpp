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

TEST(MissionWorkers, AJobThatThrowsLeavesTheWorkersRunning) {
  MissionWorkers workers(1);
  std::atomic<bool> after{false};
  workers.run([] { throw std::runtime_error("falhou"); });
  workers.run([&] { after = true; });
  EXPECT_TRUE(wait_until([&] { return after.load(); }));
}

}  // namespace
}  // namespace morvik::missoes
