/*
 * Passes log records to one process-wide sink; a mutex guards the sink, and an atomic flag lets
 * callers skip formatting when there is none.
 */
#include "core/base/log.hpp"

#include <atomic>
#include <mutex>

namespace morvik::log {
namespace {

std::mutex sink_mutex;
Sink current_sink;
std::atomic<bool> sink_installed{false};

}  // namespace

void set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex);
  current_sink = std::move(sink);
  sink_installed.store(static_cast<bool>(current_sink), std::memory_order_release);
}

bool has_sink() { return sink_installed.load(std::memory_order_acquire); }

void emit(Level level, std::string_view target, std::string_view message) {
  // The sink runs on a copy, outside the lock, so it may itself log or call `set_sink` without a
  // deadlock.
  Sink sink;
  {
    std::lock_guard lock(sink_mutex);
    sink = current_sink;
  }
  if (sink) sink(level, target, message);
}

}  // namespace morvik::log
