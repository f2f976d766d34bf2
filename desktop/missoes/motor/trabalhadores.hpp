#pragma once
// The mission workers: a pool the application owns, on which task starts and
// closed missions' cleanups run away from the thread that asked for them.
// The exit sets the stop flag and lets the work under way end, so no agent
// starts after the terminals were ended, no cleanup is lost and no worker
// outlives the application; the window's thread is told when it ended
// rather than waiting for it.
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/thread_pool.hpp"

namespace morvik::missoes {

class MissionWorkers {
 public:
  static constexpr std::size_t kThreads = 8;

  explicit MissionWorkers(std::size_t threads = kThreads);
  // Stops and waits, as `stop` does.
  ~MissionWorkers();
  MissionWorkers(const MissionWorkers&) = delete;
  MissionWorkers& operator=(const MissionWorkers&) = delete;

  // Queues `job` unless the workers are stopping; a queued job that finds
  // them stopping when its turn comes does not run. A job that throws is
  // logged. Thread: any.
  void run(std::function<void()> job);

  // Queues `job` even while the workers are stopping, for work that starts
  // nothing and must not be lost, such as a closed mission's cleanup; `stop`
  // waits for it, and once the workers stopped it runs on the caller's
  // thread. Thread: any.
  void finish(std::function<void()> job);

  // Whether a job given to `run` is running, or work given to `finish` is
  // queued or running. Thread: any.
  bool busy() const;
  // Calls `then` once the workers are no longer busy: at once when they are
  // not, else on the worker that ends the last job. Thread: any.
  void when_idle(std::function<void()> then);

  // Thread: any.
  bool stopping() const { return stop_->load(); }
  // The stop flag itself, for a worker that must not hold the pool. Thread: any.
  std::shared_ptr<const std::atomic<bool>> stop_flag() const { return stop_; }

  // Sets the stop flag: no job given to `run` starts from now on. Thread: any.
  void refuse_starts() { stop_->store(true); }
  // Sets the stop flag, then waits for the jobs under way; the later calls
  // return once the first is done. Thread: any but a worker's.
  void stop();

 private:
  // Requires: finish_lock_.
  bool idle() const { return queued_.empty() && running_ == 0; }
  void run_next_finish();
  // Counts a job given to `run` as running unless the workers are stopping.
  bool begin_start();
  void finished_one();

  const std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::mutex join_lock_;
  mutable std::mutex finish_lock_;
  std::deque<std::function<void()>> queued_;      // Requires: finish_lock_.
  std::size_t running_ = 0;                       // Requires: finish_lock_.
  std::vector<std::function<void()>> when_idle_;  // Requires: finish_lock_.
  bool joined_ = false;                           // Requires: finish_lock_.
  ThreadPool pool_;
};

}  // namespace morvik::missoes
