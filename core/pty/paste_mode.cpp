#include "core/pty/paste_mode.hpp"

namespace morvik::pty {
namespace {

constexpr char kEscape = '\x1b';
// Longer than any mode setting: a sequence this long is not one of those.
constexpr std::size_t kLongest = 64;

bool is_final_byte(char c) { return c >= '@' && c <= '~'; }

}  // namespace

bool PasteModeWatch::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Outside a sequence only the next escape matters: found a block at a
    // time, as a terminal streaming text holds few.
    if (sequence_.empty()) {
      i = bytes.find(kEscape, i);
      if (i == std::string_view::npos) break;
    }
    const char c = bytes[i];
    if (c == kEscape) {
      sequence_.assign(1, c);
      continue;
    }
    sequence_.push_back(c);
    if (sequence_.size() == 2) {
      if (c == 'c') on_ = false;  // a full reset
      if (c != '[') sequence_.clear();
      continue;
    }
    if (is_final_byte(c)) {
      finish_sequence();
    } else if (sequence_.size() > kLongest) {
      sequence_.clear();
    }
  }
  return on_;
}

void PasteModeWatch::finish_sequence() {
  const std::string_view seq(sequence_);
  const char final_byte = seq.back();
  if (seq.size() > 3 && seq[2] == '?' && (final_byte == 'h' || final_byte == 'l')) {
    std::string_view params = seq.substr(3, seq.size() - 4);
    while (!params.empty()) {
      const auto end = params.find(';');
      if (params.substr(0, end) == "2004") on_ = final_byte == 'h';
      if (end == std::string_view::npos) break;
      params.remove_prefix(end + 1);
    }
  }
  sequence_.clear();
}

}  // namespace morvik::pty
