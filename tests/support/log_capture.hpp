/*
 * Collects log records through a sink installed for the object's lifetime, behind a mutex so that
 * records can arrive from other threads while a test reads.
 */
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/log.hpp"

namespace morvik::test {

// Every log record while it lives, as "target: message".
class LogCapture {
 public:
  LogCapture() {
    log::set_sink([this](log::Level, std::string_view target, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(target) + ": " + std::string(message));
    });
  }
  ~LogCapture() { log::set_sink(nullptr); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool has(std::string_view part) const {
    // Searches the copy from lines() and takes no lock here, as the mutex is not recursive and
    // lines() locks it.
    for (const auto& line : lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace morvik::test
