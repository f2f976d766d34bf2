#pragma once
#include <condition_variable>
#include <mutex>

namespace morvik::pty {

// Counts detached threads still running, so their owner can wait for them
// before it goes away.
class ThreadCount {
 public:
  void add();
  void done();
  void wait_for_none();
  // As wait_for_none, except that a caller which is itself one of the
  // counted threads waits only for the others.
  void wait_for_others(bool caller_counted);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
};

}  // namespace morvik::pty
