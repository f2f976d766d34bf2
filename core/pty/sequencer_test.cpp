/*
 * Runs a real Sequencer against a writer that records each write as a string instead of typing it,
 * so order, pane independence and refusal are checked by comparing lists. Writes arrive from
 * worker threads, so most tests enqueue jobs and then poll a locked copy of the record with
 * wait_until before comparing. A write is refused when its generation differs from the live one
 * kept in the shared record.
 */
#include "core/pty/sequencer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.hpp"

namespace morvik::pty {
namespace {

using namespace std::chrono_literals;

// What the writer saw, shared with worker threads that may outlive a test's
// locals.
struct Typed {
  std::mutex mutex;
  std::vector<std::string> writes;   // "pane:generation:bytes"
  std::vector<std::string> refused;  // writes to an earlier generation, alike
  // Atomic because the writer compares it before taking the mutex.
  std::atomic<std::uint64_t> live_generation{1};

  std::vector<std::string> snapshot() {
    // The caller gets a copy, so it can compare at leisure while workers keep appending.
    std::lock_guard lock(mutex);
    return writes;
  }
  std::vector<std::string> refused_snapshot() {
    std::lock_guard lock(mutex);
    return refused;
  }
};

SequencerWriter recording_writer(std::shared_ptr<Typed> typed) {
  return [typed](const std::string& pane, std::uint64_t generation, std::string_view bytes) {
    const bool live = generation == typed->live_generation;
    std::lock_guard lock(typed->mutex);
    (live ? typed->writes : typed->refused)
        .push_back(pane + ":" + std::to_string(generation) + ":" + std::string(bytes));
    // False makes the sequencer drop the rest of the job, as the test with the earlier generation
    // checks.
    return live;
  };
}

TEST(Sequencer, TypesJobsOfOnePaneInOrderWithoutInterleaving) {
  auto typed = std::make_shared<Typed>();
  Sequencer sequencer(recording_writer(typed), 5s);
  // The pause sits inside the first job so that "3" would have time to slip in before "2" if jobs
  // of one pane overlapped.
  sequencer.enqueue("a", 1, {TextStep{"1"}, PauseStep{200}, TextStep{"2"}, EnterStep{}});
  sequencer.enqueue("a", 1, {TextStep{"3"}});
  // A job without steps writes nothing, so the total stays at four: 1, 2, CR and 3.
  sequencer.enqueue("a", 1, {});
  ASSERT_TRUE(test::wait_until([&] { return typed->snapshot().size() == 4; }));
  EXPECT_EQ(typed->snapshot(), (std::vector<std::string>{"a:1:1", "a:1:2", "a:1:\r", "a:1:3"}));
}

TEST(Sequencer, APauseHoldsUpOnlyItsOwnPane) {
  auto typed = std::make_shared<Typed>();
  Sequencer sequencer(recording_writer(typed), 5s);
  // The slow pane is enqueued first, so "now" can be the first write only if panes do not wait for
  // each other.
  sequencer.enqueue("slow", 1, {PauseStep{3000}, TextStep{"late"}});
  sequencer.enqueue("fast", 1, {TextStep{"now"}});
  ASSERT_TRUE(test::wait_until([&] { return !typed->snapshot().empty(); }));
  EXPECT_EQ(typed->snapshot().front(), "fast:1:now");
  ASSERT_TRUE(test::wait_until([&] { return typed->snapshot().size() == 2; }));
}

TEST(Sequencer, AJobForAnEarlierTerminalStopsAtItsFirstWrite) {
  auto typed = std::make_shared<Typed>();
  typed->live_generation = 2;
  Sequencer sequencer(recording_writer(typed), 5s);
  // The live generation is 2, so "old" is refused and "never" must not even be tried: the refused
  // list ends up with one entry.
  sequencer.enqueue("a", 1, {PauseStep{20}, TextStep{"old"}, TextStep{"never"}});
  sequencer.enqueue("a", 2, {TextStep{"new"}});
  // The pane's jobs run in order, so once the later one typed, the earlier
  // one has made every write it was ever going to try.
  ASSERT_TRUE(test::wait_until([&] { return typed->snapshot().size() == 1; }));
  EXPECT_EQ(typed->snapshot(), (std::vector<std::string>{"a:2:new"}));
  EXPECT_EQ(typed->refused_snapshot(), (std::vector<std::string>{"a:1:old"}));
}

TEST(Sequencer, ARetiredWorkerIsReplacedAndNoJobIsLost) {
  auto typed = std::make_shared<Typed>();
  // A tiny idle time makes jobs race the worker's retirement again and again.
  Sequencer sequencer(recording_writer(typed), 1ms);
  constexpr int kJobs = 300;
  for (int i = 0; i < kJobs; ++i) {
    sequencer.enqueue("a", 1, {TextStep{std::to_string(i)}});
    // 2 ms is longer than the 1 ms idle time, so the worker can retire here, while the jobs in
    // between come back to back.
    if (i % 7 == 0) std::this_thread::sleep_for(2ms);
  }
  // With >= a duplicated write still ends the wait and then fails the exact size check below.
  ASSERT_TRUE(test::wait_until([&] { return typed->snapshot().size() >= kJobs; }));
  const auto writes = typed->snapshot();
  ASSERT_EQ(writes.size(), static_cast<std::size_t>(kJobs));
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(writes[i], "a:1:" + std::to_string(i));
}

TEST(Sequencer, DestructionFinishesQueuedJobs) {
  auto typed = std::make_shared<Typed>();
  {
    // The idle time far exceeds the job's 50 ms, and the check after the scope does not poll, so
    // the destructor itself must wait for the write.
    Sequencer sequencer(recording_writer(typed), 30s);
    sequencer.enqueue("a", 1, {PauseStep{50}, TextStep{"x"}});
  }
  EXPECT_EQ(typed->snapshot(), (std::vector<std::string>{"a:1:x"}));
}

}  // namespace
}  // namespace morvik::pty
