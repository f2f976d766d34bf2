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

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
};

}  // namespace morvik::pty
