#include "core/pty/thread_count.hpp"

namespace morvik::pty {

void ThreadCount::add() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void ThreadCount::done() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) changed_.notify_all();
}

void ThreadCount::wait_for_none() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace morvik::pty
