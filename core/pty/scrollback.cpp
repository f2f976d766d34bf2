#include "core/pty/scrollback.hpp"

#include <algorithm>
#include <cstring>

#include "core/pty/size_marker.hpp"

namespace morvik::pty {

Scrollback::Scrollback(std::size_t capacity) : ring_(capacity) {}

void Scrollback::append(std::string_view data) {
  if (data.empty()) return;
  record_markers(data, dropped_ + size_);
  write_ring(data);
  // Only the first marker may lie below `dropped_`: it is the size in force at
  // the first retained byte.
  while (markers_.size() >= 2 && markers_[1].offset < dropped_) markers_.pop_front();
}

void Scrollback::record_markers(std::string_view data, std::uint64_t base) {
  std::size_t i = 0;
  while (data.size() - i >= kSizeMarkerPrefix.size()) {
    const std::size_t p = data.find(kSizeMarkerPrefix, i);
    if (p == std::string_view::npos) return;
    const std::size_t bel = data.find('\x07', p);
    // A marker without its BEL in this same block is not recorded.
    if (bel == std::string_view::npos) return;
    markers_.push_back({base + p, std::string(data.substr(p, bel - p + 1))});
    i = bel + 1;
  }
}

void Scrollback::write_ring(std::string_view data) {
  const std::size_t cap = ring_.size();
  if (cap == 0) {
    dropped_ += data.size();
    return;
  }
  // Bytes that would be overwritten within this very append never need copying.
  if (data.size() >= cap) {
    dropped_ += size_ + (data.size() - cap);
    data.remove_prefix(data.size() - cap);
    std::memcpy(ring_.data(), data.data(), cap);
    start_ = 0;
    size_ = cap;
    return;
  }
  const std::size_t overflow = size_ + data.size() > cap ? size_ + data.size() - cap : 0;
  start_ = (start_ + overflow) % cap;
  size_ -= overflow;
  dropped_ += overflow;
  std::size_t end = (start_ + size_) % cap;
  const std::size_t first = std::min(data.size(), cap - end);
  std::memcpy(ring_.data() + end, data.data(), first);
  std::memcpy(ring_.data(), data.data() + first, data.size() - first);
  size_ += data.size();
}

std::string Scrollback::contents() const {
  std::string out;
  out.reserve(size_);
  const std::size_t first = std::min(size_, ring_.size() - start_);
  out.append(ring_.data() + start_, first);
  out.append(ring_.data(), size_ - first);
  return out;
}

std::string Scrollback::snapshot() const {
  std::string copy = contents();
  if (dropped_ == 0) return copy;
  // The oldest retained line was probably cut: start at the next line start.
  const std::size_t lf = copy.find('\n');
  if (lf != std::string::npos && lf + 1 < copy.size()) copy.erase(0, lf + 1);
  if (!markers_.empty() && markers_.front().offset < dropped_) copy.insert(0, markers_.front().bytes);
  return copy;
}

std::string Scrollback::snapshot_from(std::uint64_t offset) const {
  if (offset <= dropped_) return snapshot();
  return contents().substr(std::min<std::uint64_t>(offset - dropped_, size_));
}

}  // namespace morvik::pty
