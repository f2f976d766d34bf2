#pragma once
#include <string>
#include <string_view>

namespace morvik::pty {

// Programs that ask for the cursor position (ESC [6n) before anything was
// drawn wait for an answer a pane cannot give yet, since the UI is not
// attached. The reader answers that one query itself; only a query at the
// very start of the output qualifies (in the first read, or split over the
// first two), and only once.
class CursorQueryFilter {
 public:
  struct Result {
    std::string bytes;   // the read without the query
    bool found = false;  // the query was taken out and must be answered
  };

  Result filter(std::string_view read);

  // End of the stream: the filter retires and hands back what it held.
  std::string finish();

  bool active() const { return active_; }

 private:
  std::string pending_;
  bool active_ = true;
};

}  // namespace morvik::pty
