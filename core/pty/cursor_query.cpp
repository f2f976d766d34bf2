/*
 * Takes one cursor position query out of the start of a stream, even when it is split across two
 * reads. Bytes that may begin a query are held in `pending_` and put in front of the next read.
 */
#include "core/pty/cursor_query.hpp"

#include <utility>

namespace morvik::pty {
namespace {

constexpr std::string_view kQuery = "\x1b[6n";

// The longest tail of `buffer` that could be the start of a query.
std::size_t possible_query_start(std::string_view buffer) {
  // Longest first: after "a\x1b[", three bytes do not match but two do, so 2 is returned.
  for (std::size_t len = kQuery.size() - 1; len >= 1; --len) {
    if (buffer.ends_with(kQuery.substr(0, len))) return len;
  }
  return 0;
}

}  // namespace

CursorQueryFilter::Result CursorQueryFilter::filter(std::string_view read) {
  if (!active_) return {std::string(read), false};
  const bool had_pending = !pending_.empty();
  std::string buffer = std::move(pending_);
  pending_.clear();
  buffer.append(read);
  if (buffer.empty()) return {};

  if (const std::size_t at = buffer.find(kQuery); at != std::string::npos) {
    active_ = false;
    buffer.erase(at, kQuery.size());
    return {std::move(buffer), true};
  }
  const std::size_t tail = possible_query_start(buffer);
  // Bytes are held back only once; a second unfinished tail is passed on and the filter retires.
  if (tail == 0 || had_pending) {
    active_ = false;
    return {std::move(buffer), false};
  }
  pending_ = buffer.substr(buffer.size() - tail);
  buffer.erase(buffer.size() - tail);
  return {std::move(buffer), false};
}

std::string CursorQueryFilter::finish() {
  active_ = false;
  return std::exchange(pending_, std::string());
}

}  // namespace morvik::pty
