/*
 * Forwards jobs to an asio pool kept behind a private type.
 */
#include "core/base/thread_pool.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace morvik {

struct ThreadPool::Pool {
  explicit Pool(std::size_t threads) : threads(threads) {}
  asio::thread_pool threads;
};

ThreadPool::ThreadPool(std::size_t threads) : pool_(std::make_unique<Pool>(threads)) {}

// The join comes first because asio's own destructor stops the pool, which could drop jobs still
// queued.
ThreadPool::~ThreadPool() { join(); }

void ThreadPool::post(std::move_only_function<void()> job) {
  asio::post(pool_->threads, [job = std::move(job)]() mutable { job(); });
}

void ThreadPool::join() { pool_->threads.join(); }

}  // namespace morvik
