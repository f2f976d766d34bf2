#pragma once
#include <string>
#include <string_view>

namespace morvik::pty {

// Follows a terminal's output for the program turning bracketed paste on
// (ESC [?2004h) and off (ESC [?2004l, or a full reset ESC c), wherever a
// piece of output ends. Used by one reader thread.
class PasteModeWatch {
 public:
  // Whether bracketed paste is on after these bytes.
  bool feed(std::string_view bytes);
  bool on() const { return on_; }

 private:
  void finish_sequence();

  std::string sequence_;  // an escape sequence begun and not yet ended
  bool on_ = false;
};

}  // namespace morvik::pty
