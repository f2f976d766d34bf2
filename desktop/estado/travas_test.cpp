/*
 * Checks the keyed locks, the two kinds of claim and the settling time of user input. The lock
 * tests order their threads by real states (a join, `awaited`, a flag) rather than by sleeping,
 * and drop a guard early by resetting the optional around it. The input test moves a manual clock,
 * so its limits are met to the millisecond without waiting.
 */
#include "desktop/estado/travas.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "desktop/estado/test_app_state.hpp"
#include "tests/support/process.hpp"

namespace morvik::estado {
namespace {

TEST(KeyedLocks, SameKeyWaitsForTheHolderOtherKeysDoNot) {
  KeyedLocks locks;
  std::atomic<int> stage{0};
  auto first = std::make_optional(locks.acquire("painel-1"));
  std::thread same([&] {
    auto g = locks.acquire("painel-1");
    stage = 2;
  });
  std::thread other([&] {
    auto g = locks.acquire("commit:4:1");
    int untouched = 0;
    // Writes 1 only over 0: had the `painel-1` thread got through first, its 2 would stay and the
    // check for 1 would fail.
    stage.compare_exchange_strong(untouched, 1);
  });
  // Would never return if the held `painel-1` also blocked other keys.
  other.join();
  EXPECT_EQ(stage.load(), 1);  // a different key went through while painel-1 was held
  // The same key's thread is in acquire, held there by the holder.
  EXPECT_TRUE(morvik::test::wait_until([&] { return locks.awaited("painel-1"); }));
  EXPECT_EQ(stage.load(), 1);
  EXPECT_TRUE(locks.held("painel-1"));
  first.reset();
  same.join();
  EXPECT_EQ(stage.load(), 2);
  EXPECT_FALSE(locks.held("painel-1"));
}

TEST(KeyedLocks, ReleaseWakesOnlyTheReleasedKeysWaiter) {
  KeyedLocks locks;
  auto a = std::make_optional(locks.acquire("a"));
  auto b = std::make_optional(locks.acquire("b"));
  std::atomic<bool> got_a{false}, got_b{false};
  std::thread wait_a([&] {
    auto g = locks.acquire("a");
    got_a = true;
  });
  std::thread wait_b([&] {
    auto g = locks.acquire("b");
    got_b = true;
  });
  a.reset();
  ASSERT_TRUE(morvik::test::wait_until([&] { return got_a.load(); }));
  // Holds however the threads are scheduled, because `b` is still owned here; a woken waiter of
  // `b` finds its key held and sleeps again.
  EXPECT_FALSE(got_b.load());
  b.reset();
  wait_a.join();
  wait_b.join();
  EXPECT_TRUE(got_b.load());
}

TEST(BusyPaths, EqualPathsAreOneClaimReleasedOnDrop) {
  BusyPaths busy;
  {
    auto first = busy.claim("/tmp/p");
    ASSERT_TRUE(first);
    for (const char* same : {"/tmp/p", "/tmp/p/", "/tmp/p/.", "/tmp//p"}) {
      EXPECT_FALSE(busy.claim(same)) << same;
    }
    // Each claim that succeeds here is a temporary, released at the end of its statement. Case,
    // depth and a missing root each make a different path.
    EXPECT_TRUE(busy.claim("/tmp/P"));
    EXPECT_TRUE(busy.claim("/tmp/p/q"));
    EXPECT_TRUE(busy.claim("tmp/p"));
  }
  EXPECT_TRUE(busy.claim("/tmp/p/"));
}

TEST(ConflictOps, OneOperationPerMission) {
  ConflictOps ops;
  // The guard is moved out of a temporary optional, whose emptied guard must not release 7 when it
  // is destroyed.
  auto first = std::make_optional(*ops.claim(7));
  EXPECT_FALSE(ops.claim(7));
  EXPECT_TRUE(ops.claim(8));
  first.reset();
  EXPECT_TRUE(ops.claim(7));
}

TEST(InputSettling, FiveSecondsAfterEnterThirtyAfterOtherTyping) {
  morvik::test::TempDir data;
  ManualClock clock;
  auto st = test::make_app_state(data, clock);
  EXPECT_TRUE(user_input_settled(*st, "p"));

  record_user_input(*st, "p", true);
  // 4999 ms is still too early after Enter, and one more makes the 5000 that settle it.
  clock.advance(std::chrono::milliseconds(4999));
  EXPECT_FALSE(user_input_settled(*st, "p"));
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(user_input_settled(*st, "p"));

  // Typing without Enter starts a new wait from this moment: unsettled at 29 s, settled at 30 s.
  record_user_input(*st, "p", false);
  clock.advance(std::chrono::seconds(29));
  EXPECT_FALSE(user_input_settled(*st, "p"));
  clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(user_input_settled(*st, "p"));
  EXPECT_TRUE(user_input_settled(*st, "other"));
}

}  // namespace
}  // namespace morvik::estado
