#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "core/pty/sequencer.hpp"

namespace morvik::pty {

// An unbounded first-in-first-out channel of jobs with one sending and one
// receiving end. Dropping the sending end closes it once what was sent has
// been received; dropping the receiving end makes sends fail.
class JobQueue {
 public:
  class Sender;
  class Receiver;
  static std::pair<Sender, Receiver> make();

  enum class Wait { job, timed_out, closed };

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<SequencerJob> jobs_;
  bool sender_open_ = true;
  bool receiver_open_ = true;
};

class JobQueue::Sender {
 public:
  explicit Sender(std::shared_ptr<JobQueue> queue) : queue_(std::move(queue)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&&) noexcept = default;
  ~Sender();

  // Hands the job back when the receiving end is gone.
  std::optional<SequencerJob> send(SequencerJob job);
  const JobQueue* queue() const { return queue_.get(); }

 private:
  std::shared_ptr<JobQueue> queue_;
};

class JobQueue::Receiver {
 public:
  explicit Receiver(std::shared_ptr<JobQueue> queue) : queue_(std::move(queue)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver();

  Wait receive(std::chrono::milliseconds timeout, SequencerJob& out);
  bool try_receive(SequencerJob& out);
  const JobQueue* queue() const { return queue_.get(); }

 private:
  std::shared_ptr<JobQueue> queue_;
};

}  // namespace morvik::pty
