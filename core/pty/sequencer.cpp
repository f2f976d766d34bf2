/*
 * Types queued steps into panes, with one detached worker thread per pane. enqueue hands a job to
 * the pane's worker or starts one, and the worker passes it to run_sequence_steps, which calls the
 * writer. The senders and the stopped flag are shared under workers_mutex. stop drops the senders
 * so that the workers end, then waits for their count to reach zero.
 */
#include "core/pty/sequencer.hpp"

#include <map>
#include <mutex>
#include <thread>

#include "core/base/thread_body.hpp"
#include "core/pty/job_queue.hpp"
#include "core/pty/thread_count.hpp"

namespace morvik::pty {

// Held by the Sequencer and by each worker thread, so a detached thread can still report its end
// after stop has returned.
struct Sequencer::State {
  State(SequencerWriter w, SequencerUnread u, std::chrono::milliseconds idle)
      : writer(std::move(w)), unread(std::move(u)), idle_timeout(idle) {}

  const SequencerWriter writer;
  const SequencerUnread unread;
  const std::chrono::milliseconds idle_timeout;
  std::mutex workers_mutex;
  std::map<std::string, JobQueue::Sender> workers;
  bool stopped = false;  // under workers_mutex
  ThreadCount threads;
};

namespace {

void sequencer_worker(std::shared_ptr<Sequencer::State> state, std::string pane, JobQueue::Receiver jobs) {
  SequencerJob job;
  while (true) {
    const auto waited = jobs.receive(state->idle_timeout, job);
    if (waited == JobQueue::Wait::closed) break;
    if (waited == JobQueue::Wait::timed_out) {
      // Retire under the map lock, so a job queued meanwhile either reaches
      // this worker now or finds no entry and starts a new one.
      std::unique_lock lock(state->workers_mutex);
      if (!jobs.try_receive(job)) {
        const auto it = state->workers.find(pane);
        // The entry may belong to a newer queue put there by enqueue, so a worker erases only its
        // own.
        if (it != state->workers.end() && it->second.queue() == jobs.queue()) state->workers.erase(it);
        break;
      }
    }
    // Runs without the map lock, so a long pause here doesn't block enqueue.
    run_sequence_steps(state->writer, state->unread, pane, job);
  }
}

constexpr auto kReadWaitLimit = std::chrono::seconds(2);
constexpr auto kReadPoll = std::chrono::milliseconds(10);

// When the program was slow to read the text, the pause before its Enter is
// counted again from the moment it read it: an agent takes keys that come
// soon after a burst as more of the same paste.
void wait_until_read(const SequencerUnread& unread, const std::string& pane, std::uint64_t generation,
                     std::chrono::milliseconds pause) {
  if (!unread) return;
  // A count that cannot be told is taken as zero, so Enter is not held back for it.
  const auto left = [&] { return unread(pane, generation).value_or(0); };
  if (left() == 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kReadWaitLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kReadPoll);
    if (left() == 0) break;
  }
  // Also slept when the time limit ran out. With a 300 ms pause and text read 500 ms after it was
  // written, Enter goes at about 800 ms.
  std::this_thread::sleep_for(pause);
}

}  // namespace

void run_sequence_steps(const SequencerWriter& writer, const SequencerUnread& unread, const std::string& pane,
                        const SequencerJob& job) {
  // The latest pause seen; it stays zero for an Enter with no pause before it.
  std::chrono::milliseconds pause{0};
  for (const auto& step : job.steps) {
    bool written = true;
    if (const auto* text = std::get_if<TextStep>(&step)) {
      written = writer(pane, job.generation, text->bytes);
    } else if (std::holds_alternative<EnterStep>(step)) {
      wait_until_read(unread, pane, job.generation, pause);
      written = writer(pane, job.generation, "\r");
    } else {
      pause = std::chrono::milliseconds(std::get<PauseStep>(step).millis);
      std::this_thread::sleep_for(pause);
    }
    if (!written) return;
  }
}

Sequencer::Sequencer(SequencerWriter writer, std::chrono::milliseconds idle_timeout)
    : Sequencer(std::move(writer), SequencerUnread{}, idle_timeout) {}

Sequencer::Sequencer(SequencerWriter writer, SequencerUnread unread, std::chrono::milliseconds idle_timeout)
    : state_(std::make_shared<State>(std::move(writer), std::move(unread), idle_timeout)) {}

Sequencer::~Sequencer() { stop(); }

void Sequencer::stop() {
  {
    std::lock_guard lock(state_->workers_mutex);
    state_->stopped = true;
    state_->workers.clear();
  }
  // Waited for outside the lock, because a worker that is retiring needs workers_mutex to finish.
  state_->threads.wait_for_none();
}

void Sequencer::enqueue(const std::string& pane, std::uint64_t generation, std::vector<SequencerStep> steps) {
  if (steps.empty()) return;
  SequencerJob job{std::move(steps), generation};
  std::lock_guard lock(state_->workers_mutex);
  if (state_->stopped) return;
  if (const auto it = state_->workers.find(pane); it != state_->workers.end()) {
    // A refused send gives the job back, and a new queue then replaces the pane's entry.
    auto refused = it->second.send(std::move(job));
    if (!refused) return;
    job = std::move(*refused);
  }
  auto [sender, receiver] = JobQueue::make();
  (void)sender.send(std::move(job));
  state_->workers.insert_or_assign(pane, std::move(sender));
  // Counted under the lock and before the thread starts, so stop cannot miss a worker about to
  // run.
  state_->threads.add();
  std::thread([state = state_, pane, receiver = std::move(receiver)]() mutable {
    run_thread_body("pty", "do sequenciador", [&] { sequencer_worker(state, std::move(pane), std::move(receiver)); });
    state->threads.done();
  }).detach();
}

}  // namespace morvik::pty
