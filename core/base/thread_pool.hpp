#pragma once
// A fixed set of threads that run queued jobs in order of arrival. asio's pool
// stays behind this file: its headers are heavy, and the command frame and the
// mission workers that own pools are included by most of the desktop.
#include <cstddef>
#include <functional>
#include <memory>

namespace morvik {

class ThreadPool {
 public:
  explicit ThreadPool(std::size_t threads);
  // Lets the queued jobs run, then joins the threads.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Thread: any.
  void post(std::move_only_function<void()> job);
  // Waits for every queued job and ends the threads; a second call returns at
  // once. Thread: any but one of the pool's.
  void join();

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace morvik
