#pragma once
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"
#include "core/pty/pseudo_terminal.hpp"

namespace morvik::pty {

// One terminal's input, in order. A write never waits for the child: what
// the terminal cannot take now waits here, behind earlier writes, and a
// thread of its own (started by the caller when told to) writes it as the
// child reads. So a large paste into a program that does not read holds up
// nobody but that program.
class TerminalWriter {
 public:
  explicit TerminalWriter(PtyWriter writer) : writer_(std::move(writer)) {}

  struct Queued {
    // The failure of this write's first part: the bytes are then dropped.
    Resultado<void> result;
    // Ready once the bytes are written or have failed, with the failure of
    // this write or of one queued before it.
    std::shared_future<Resultado<void>> done;
    // The caller starts a thread that runs `drain`.
    bool start_drain = false;
  };

  // Thread: any.
  Queued write(std::string_view bytes);
  // The drain thread's body: writes what waits until nothing does, or until
  // a write fails, which fails everything still waiting.
  void drain();

 private:
  struct Piece {
    std::string bytes;
    std::promise<Resultado<void>> done;
  };

  // Guards the queue. A caller writes directly only while no drain runs, so
  // two writes never overlap.
  std::mutex mutex_;
  PtyWriter writer_;
  std::deque<Piece> waiting_;
  bool draining_ = false;
};

}  // namespace morvik::pty
