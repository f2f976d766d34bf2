#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::pty {

// A size marker seen in the output: where its ESC byte lies in the stream
// (counted from the first byte ever appended) and the whole sequence.
struct ScrollbackMarker {
  std::uint64_t offset = 0;
  std::string bytes;
};

// Keeps the last `capacity` bytes a terminal printed, and the size markers
// needed to replay them at the right width. Not thread-safe: its owner guards
// it with a lock.
class Scrollback {
 public:
  explicit Scrollback(std::size_t capacity);

  void append(std::string_view data);

  // What a replay needs: after bytes were dropped it starts at the first line
  // start and, when one is known, with the marker in force there.
  std::string snapshot() const;
  // What was appended from `offset` on (a count of bytes ever appended), as
  // a snapshot when some of that was dropped.
  std::string snapshot_from(std::uint64_t offset) const;
  std::uint64_t appended() const { return dropped_ + size_; }

  std::uint64_t dropped() const { return dropped_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return ring_.size(); }
  const std::deque<ScrollbackMarker>& markers() const { return markers_; }

 private:
  void record_markers(std::string_view data, std::uint64_t base);
  void write_ring(std::string_view data);
  std::string contents() const;

  // A fixed ring of `capacity` bytes, allocated once; `start_` is the oldest.
  std::vector<char> ring_;
  std::size_t start_ = 0;
  std::size_t size_ = 0;
  std::uint64_t dropped_ = 0;
  std::deque<ScrollbackMarker> markers_;
};

}  // namespace morvik::pty
