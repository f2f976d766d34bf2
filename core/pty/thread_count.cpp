/*
 * A mutex-guarded count whose waiters sleep until it falls low enough.
 */
#include "core/pty/thread_count.hpp"

namespace morvik::pty {

void ThreadCount::add() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void ThreadCount::done() {
  std::lock_guard lock(mutex_);
  // Wakes at 1 too, since a counted waiter is content with only itself left.
  if (--running_ <= 1) changed_.notify_all();
}

void ThreadCount::wait_for_none() { wait_for_others(false); }

void ThreadCount::wait_for_others(bool caller_counted) {
  const int own = caller_counted ? 1 : 0;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return running_ <= own; });
}

}  // namespace morvik::pty
