#include "core/pty/terminal_writer.hpp"

#include <utility>

namespace morvik::pty {
namespace {

std::shared_future<Resultado<void>> settled(Resultado<void> result) {
  std::promise<Resultado<void>> promise;
  promise.set_value(std::move(result));
  return promise.get_future().share();
}

}  // namespace

TerminalWriter::Queued TerminalWriter::write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (!draining_) {
    // Nothing waits: the terminal takes what it can at once, without a
    // thread, as it does for every key.
    auto written = writer_.write_some(bytes);
    if (!written) {
      Resultado<void> failure = std::unexpected(written.error());
      return {failure, settled(failure)};
    }
    bytes.remove_prefix(*written);
    if (bytes.empty()) return {{}, settled({})};
  }
  Piece& piece = waiting_.emplace_back(Piece{std::string(bytes), {}});
  Queued queued{{}, piece.done.get_future().share(), !draining_};
  draining_ = true;
  return queued;
}

void TerminalWriter::drain() {
  std::unique_lock lock(mutex_);
  while (!waiting_.empty()) {
    // Taken out while it is written: writes that come meanwhile queue behind it.
    Piece piece = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    auto written = writer_.write_all(piece.bytes);
    lock.lock();
    if (!written) {
      // What waits behind a lost piece would reach the child out of its
      // place; a write that comes after is a new start.
      piece.done.set_value(std::unexpected(written.error()));
      for (Piece& dropped : waiting_) dropped.done.set_value(std::unexpected(written.error()));
      waiting_.clear();
      break;
    }
    piece.done.set_value({});
  }
  draining_ = false;
}

}  // namespace morvik::pty
