/*
 * Passes jobs from one thread to another through a queue that both ends share. One mutex guards
 * the jobs and the two open flags, and each end's destructor clears its own flag, which is how the
 * other learns that it is gone.
 */
#include "core/pty/job_queue.hpp"

namespace morvik::pty {

std::pair<JobQueue::Sender, JobQueue::Receiver> JobQueue::make() {
  auto queue = std::make_shared<JobQueue>();
  return {Sender(queue), Receiver(queue)};
}

JobQueue::Sender::~Sender() {
  // A moved-from end holds no queue and must not close it; make() leaves such temporaries behind.
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex_);
  queue_->sender_open_ = false;
  queue_->arrived_.notify_all();
}

std::optional<SequencerJob> JobQueue::Sender::send(SequencerJob job) {
  std::lock_guard lock(queue_->mutex_);
  if (!queue_->receiver_open_) return job;
  queue_->jobs_.push_back(std::move(job));
  queue_->arrived_.notify_one();
  return std::nullopt;
}

JobQueue::Receiver::~Receiver() {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex_);
  queue_->receiver_open_ = false;
  queue_->jobs_.clear();
}

JobQueue::Wait JobQueue::Receiver::receive(std::chrono::milliseconds timeout, SequencerJob& out) {
  std::unique_lock lock(queue_->mutex_);
  const bool woke =
      queue_->arrived_.wait_for(lock, timeout, [this] { return !queue_->jobs_.empty() || !queue_->sender_open_; });
  // Looked at before the close, so jobs sent earlier are still handed out after the sender is
  // gone.
  if (!queue_->jobs_.empty()) {
    out = std::move(queue_->jobs_.front());
    queue_->jobs_.pop_front();
    return Wait::job;
  }
  return woke ? Wait::closed : Wait::timed_out;
}

bool JobQueue::Receiver::try_receive(SequencerJob& out) {
  std::lock_guard lock(queue_->mutex_);
  if (queue_->jobs_.empty()) return false;
  out = std::move(queue_->jobs_.front());
  queue_->jobs_.pop_front();
  return true;
}

}  // namespace morvik::pty
