/*
 * Turns a text into the sequencer steps that type it, with a final carriage return split off as an
 * Enter of its own.
 */
#include "core/pty/submit.hpp"

#include <string>

#include "core/pty/strip_controls.hpp"

namespace morvik::pty {
namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

}  // namespace

std::vector<SequencerStep> typing_steps(std::string_view text, bool bracketed_paste) {
  const bool submit = text.ends_with('\r');
  if (submit) text.remove_suffix(1);
  // Stripping comes before the wrapping, as it would take the ESC out of the paste markers too.
  std::string typed = strip_controls(text);
  if (bracketed_paste && typed.find_first_of("\r\n") != std::string::npos) {
    typed = std::string(kPasteStart) + typed + std::string(kPasteEnd);
  }
  if (!submit) return {TextStep{std::move(typed)}};
  // With no text there is nothing to pause after: ESC CR strips down to a lone Enter.
  if (typed.empty()) return {EnterStep{}};
  return {TextStep{std::move(typed)}, PauseStep{kSubmitPauseMs}, EnterStep{}};
}

}  // namespace morvik::pty
