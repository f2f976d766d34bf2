#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace morvik {

// Wall and monotonic time behind one interface so tests can move time by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
  virtual std::chrono::steady_clock::time_point steady_now() const = 0;

  std::int64_t unix_seconds() const;
  std::int64_t unix_millis() const;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override;
  std::chrono::steady_clock::time_point steady_now() const override;
};

// The process's clock unless a test installs another.
const Clock& system_clock();

// A clock that only moves when told to. The code under test reads it from
// its own threads (a terminal's reader stamps output) while the test moves
// it, so each reading is atomic.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::time_point{});
  std::chrono::system_clock::time_point now() const override { return wall_.load(); }
  std::chrono::steady_clock::time_point steady_now() const override { return steady_.load(); }
  void advance(std::chrono::nanoseconds by);
  void set(std::chrono::system_clock::time_point wall) { wall_.store(wall); }

 private:
  std::atomic<std::chrono::system_clock::time_point> wall_;
  std::atomic<std::chrono::steady_clock::time_point> steady_{};
};

}  // namespace morvik
