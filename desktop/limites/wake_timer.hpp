#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/base/clock.hpp"

namespace morvik::limites {

// The periodic refresher's wait: one full interval of the clock's monotonic
// time while enabled. Disabling, re-enabling or a new interval starts the
// wait over from a full interval; stopping ends it for good.
class WakeTimer {
 public:
  WakeTimer(std::chrono::nanoseconds intervalo, const Clock& relogio);

  // True once a full interval has passed while enabled; false when stopped.
  bool esperar();
  // Only a change of the flag restarts the wait.
  void set_enabled(bool enabled);
  bool enabled() const;
  std::chrono::nanoseconds intervalo() const;
  void set_intervalo(std::chrono::nanoseconds intervalo);
  void parar();
  // For a clock moved by hand: the waiters look at it again.
  void relogio_mudou();
  // How many interval countdowns have begun, for tests that move the clock.
  std::uint64_t contagens() const;

 private:
  void restart_locked();

  const Clock& relogio_;
  mutable std::mutex mutex_;
  std::condition_variable acordar_;
  std::chrono::nanoseconds intervalo_;
  std::uint64_t geracao_ = 0;
  bool enabled_ = true;
  bool parado_ = false;
  std::uint64_t contagens_ = 0;
};

}  // namespace morvik::limites
