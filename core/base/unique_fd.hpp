#pragma once
#include <unistd.h>

#include <system_error>
#include <utility>

#include "core/base/last_error.hpp"

namespace morvik {

// Owns one file descriptor and closes it when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Closes now, so that a failed close (a write the file system refused late)
  // can be reported.
  std::error_code close_now() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || close(fd) == 0 ? std::error_code() : last_error();
  }

 private:
  int fd_ = -1;
};

}  // namespace morvik
