#include "core/pty/submit.hpp"

#include <array>
#include <string>

namespace morvik::pty {
namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The text as a paste; markers inside it could end the paste early and let
// the rest act as keys.
std::string as_paste(std::string_view text) {
  std::string inner(text);
  for (const std::string_view marker : std::array{kPasteStart, kPasteEnd}) {
    for (auto at = inner.find(marker); at != std::string::npos; at = inner.find(marker, at)) {
      inner.erase(at, marker.size());
    }
  }
  return std::string(kPasteStart) + inner + std::string(kPasteEnd);
}

}  // namespace

std::vector<SequencerStep> typing_steps(std::string_view text, bool bracketed_paste) {
  const bool submit = text.ends_with('\r');
  if (submit) text.remove_suffix(1);
  std::string typed = bracketed_paste && text.find_first_of("\r\n") != std::string_view::npos
                          ? as_paste(text)
                          : std::string(text);
  if (!submit) return {TextStep{std::move(typed)}};
  if (typed.empty()) return {EnterStep{}};
  return {TextStep{std::move(typed)}, PauseStep{kSubmitPauseMs}, EnterStep{}};
}

}  // namespace morvik::pty
