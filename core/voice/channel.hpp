#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace morvik::voice {

// An unbounded first-in-first-out queue between threads. Any number of
// senders (copies share the queue) and one receiver. A receive reports the
// queue disconnected once it is empty and every sender is gone; a send after
// the receiver is gone is dropped.
template <class T>
class Channel {
 public:
  std::mutex lock;
  std::condition_variable changed;
  std::deque<T> items;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) { attach(); }
  Sender(const Sender& other) : channel_(other.channel_) { attach(); }
  Sender(Sender&& other) noexcept : channel_(std::move(other.channel_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(channel_, other.channel_);
    return *this;
  }
  ~Sender() { reset(); }

  explicit operator bool() const { return channel_ != nullptr; }

  // False when the receiver is gone (or this sender is empty); the item is dropped.
  bool send(T item) const {
    if (!channel_) return false;
    {
      std::lock_guard guard(channel_->lock);
      if (!channel_->receiver_alive) return false;
      channel_->items.push_back(std::move(item));
    }
    channel_->changed.notify_one();
    return true;
  }

  void reset() {
    if (!channel_) return;
    bool last = false;
    {
      std::lock_guard guard(channel_->lock);
      last = --channel_->senders == 0;
    }
    if (last) channel_->changed.notify_all();
    channel_.reset();
  }

 private:
  void attach() {
    if (!channel_) return;
    std::lock_guard guard(channel_->lock);
    ++channel_->senders;
  }

  std::shared_ptr<Channel<T>> channel_;
};

enum class Received { item, timeout, disconnected };

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!channel_) return;
    std::deque<T> dropped;
    std::lock_guard guard(channel_->lock);
    channel_->receiver_alive = false;
    dropped.swap(channel_->items);
  }

  // Waits up to `timeout` for an item; `item` is filled only for Received::item.
  template <class Rep, class Period>
  Received receive_for(std::optional<T>& item, std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock guard(channel_->lock);
    const bool ready =
        channel_->changed.wait_for(guard, timeout, [&] { return !channel_->items.empty() || channel_->senders == 0; });
    if (!channel_->items.empty()) {
      item.emplace(std::move(channel_->items.front()));
      channel_->items.pop_front();
      return Received::item;
    }
    return ready ? Received::disconnected : Received::timeout;
  }

  // Waits until an item arrives or the queue is disconnected.
  std::optional<T> receive() {
    std::unique_lock guard(channel_->lock);
    channel_->changed.wait(guard, [&] { return !channel_->items.empty() || channel_->senders == 0; });
    if (channel_->items.empty()) return std::nullopt;
    T item = std::move(channel_->items.front());
    channel_->items.pop_front();
    return item;
  }

  // Another sender into this queue, for a thread that must hand its own queue on.
  Sender<T> make_sender() const { return Sender<T>(channel_); }

 private:
  std::shared_ptr<Channel<T>> channel_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto channel = std::make_shared<Channel<T>>();
  return {Sender<T>(channel), Receiver<T>(channel)};
}

}  // namespace morvik::voice
