#pragma once
#include <cstdint>
#include <string>

namespace morvik::store {

// The terminal size a pane's saved output was printed at.
struct ScrollbackSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;

  bool operator==(const ScrollbackSize&) const = default;
};

// The agent session a pane can resume.
struct PaneSession {
  std::string agent;  // an agent kind's text, kept as given
  std::string session;

  bool operator==(const PaneSession&) const = default;
};

}  // namespace morvik::store
