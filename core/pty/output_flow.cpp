#include "core/pty/output_flow.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace morvik::pty {
namespace {

// How many bytes of the word have their high bit set, when no other bit is:
// the flags, moved to each byte's low bit, summed into the top byte.
std::size_t flagged_bytes(std::uint64_t high_bits) {
  return static_cast<std::size_t>(((high_bits >> 7) * 0x0101010101010101ULL) >> 56);
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) {
  // Each character counts at its first byte; one of four bytes lies outside
  // the basic plane and takes a surrogate pair. Eight bytes at a time, each
  // flagged in its high bit: first the 11110xxx leads, then the 10xxxxxx
  // continuations.
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t units = utf8.size();
  std::size_t i = 0;
  for (; i + 8 <= utf8.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, utf8.data() + i, sizeof x);
    units += flagged_bytes(x & (x << 1) & (x << 2) & (x << 3) & kHigh);
    units -= flagged_bytes(x & ~(x << 1) & kHigh);
  }
  for (; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte & 0xC0) == 0x80) --units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

void OutputFlow::sent(std::size_t units) {
  std::lock_guard lock(mutex_);
  unacknowledged_ += units;
}

void OutputFlow::acknowledged(std::size_t units) {
  {
    std::lock_guard lock(mutex_);
    // An acknowledgement of output handed on before a restart may find less
    // outstanding than it covers.
    unacknowledged_ -= std::min(units, unacknowledged_);
    stalled_ = false;
    last_acknowledged_ = Clock::now();
  }
  changed_.notify_all();
}

void OutputFlow::drawn(bool drawn) {
  {
    std::lock_guard lock(mutex_);
    drawn_ = drawn;
    unacknowledged_ = 0;
    stalled_ = false;
  }
  changed_.notify_all();
}

void OutputFlow::end() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

void OutputFlow::wait_for_room() {
  std::unique_lock lock(mutex_);
  if (!drawn_ || ended_ || stalled_ || unacknowledged_ <= limits_.high) return;
  const auto started = Clock::now();
  while (drawn_ && !ended_ && !stalled_ && unacknowledged_ > limits_.low) {
    const auto deadline = std::max(started, last_acknowledged_) + limits_.stall;
    if (Clock::now() >= deadline) {
      stalled_ = true;
      return;
    }
    changed_.wait_until(lock, deadline);
  }
}

}  // namespace morvik::pty
