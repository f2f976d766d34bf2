#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/erro.hpp"
#include "core/base/unique_fd.hpp"

namespace morvik::pty {

// The text of an errno value.
Erro system_error(int error_number);

// Told when the terminal's master is gone, so the reader stops waiting for a
// hang-up that a surviving grandchild holding the slave would never give.
class CloseSignal {
 public:
  CloseSignal();
  void raise() const;
  // Readable once raised, to wake a poll.
  int fd() const { return event_.get(); }
  bool raised() const { return raised_.load(std::memory_order_acquire); }
  bool ok() const { return event_.valid(); }

 private:
  UniqueFd event_;
  mutable std::atomic<bool> raised_{false};
};

// The input side of a terminal. Unbuffered: what a write took is already
// flushed.
class PtyWriter {
 public:
  PtyWriter(UniqueFd fd, std::shared_ptr<const CloseSignal> closed) : fd_(std::move(fd)), closed_(std::move(closed)) {}
  // Waits while the terminal has no room, until the master is closed.
  Resultado<void> write_all(std::string_view bytes);
  // What the terminal takes now, without waiting; maybe nothing.
  Resultado<std::size_t> write_some(std::string_view bytes);

 private:
  UniqueFd fd_;
  std::shared_ptr<const CloseSignal> closed_;
};

// The output side of a terminal, read by one thread only.
class PtyReader {
 public:
  PtyReader(UniqueFd fd, std::shared_ptr<const CloseSignal> closed) : fd_(std::move(fd)), closed_(std::move(closed)) {}

  // Up to `size` bytes; 0 is the end of the stream (the slave hung up, a read
  // failed, or the master was closed and what was left has been drained).
  // With a `wait`, none when nothing arrived within it.
  std::optional<std::size_t> read(char* buffer, std::size_t size,
                                  std::optional<std::chrono::milliseconds> wait = std::nullopt);

 private:
  void start_draining();

  UniqueFd fd_;
  std::shared_ptr<const CloseSignal> closed_;
  bool draining_ = false;
  std::chrono::steady_clock::time_point drain_deadline_;
};

// The terminal's master end. Dropping it ends the reader's stream.
class PtyMaster {
 public:
  PtyMaster(UniqueFd fd, std::shared_ptr<const CloseSignal> closed) : fd_(std::move(fd)), closed_(std::move(closed)) {}
  ~PtyMaster();
  PtyMaster(const PtyMaster&) = delete;
  PtyMaster& operator=(const PtyMaster&) = delete;

  Resultado<void> resize(std::uint16_t rows, std::uint16_t cols);
  // Bytes written to the terminal that its program has not read yet (in raw
  // mode; a line not ended yet counts nothing in line mode), zero only once it
  // has read them all, though the count may fall short of the last bytes
  // written; none when the terminal cannot tell.
  std::optional<std::size_t> unread_input() const;
  // Each has its own descriptor, so the master can close under a blocked read
  // or write without the descriptor number being reused beneath them.
  Resultado<PtyReader> clone_reader() const;
  Resultado<PtyWriter> take_writer() const;

 private:
  UniqueFd fd_;
  std::shared_ptr<const CloseSignal> closed_;
};

struct PtyPair {
  std::unique_ptr<PtyMaster> master;
  UniqueFd slave;
};

Resultado<PtyPair> open_pty(std::uint16_t rows, std::uint16_t cols);

}  // namespace morvik::pty
