#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace morvik::estado {

// A value with the one lock that guards it. `lock()` hands out access for as
// long as the returned object lives; nothing else reaches the value.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  class Access {
   public:
    // Moved within the thread that holds the lock.
    Access(Access&& other) noexcept : lock_(std::move(other.lock_)), guarded_(std::exchange(other.guarded_, nullptr)) {}
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    Access& operator=(Access&&) = delete;
    ~Access() {
      if (guarded_ != nullptr) guarded_->owner_.store(std::thread::id{}, std::memory_order_relaxed);
    }
    T& operator*() { return guarded_->value_; }
    T* operator->() { return &guarded_->value_; }

   private:
    friend class Guarded;
    explicit Access(Guarded& guarded) : lock_(guarded.mutex_), guarded_(&guarded) {
      guarded.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    std::unique_lock<std::mutex> lock_;
    Guarded* guarded_;
  };

  Access lock() { return Access(*this); }

  // Whether the calling thread holds the lock: for the checks that no git
  // runs under it. Thread: any.
  bool held_here() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  T value_{};
};

}  // namespace morvik::estado
