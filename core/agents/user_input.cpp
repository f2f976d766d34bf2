/*
 * Tells typing from terminal replies by the shape of the bytes alone. Narrow shapes are tried
 * first, then the general ESC [ form is judged by its last character and by what lies before it.
 * Bytes that match no reply shape count as typing.
 */
#include "core/agents/user_input.hpp"

#include <algorithm>

#include "core/base/ascii.hpp"

namespace morvik::agents {
namespace {

constexpr char kEsc = '\x1b';

bool all_of(std::string_view text, bool (*allowed)(char)) { return std::ranges::all_of(text, allowed); }

// The byte length of the last UTF-8 character: the lead byte and the
// continuation bytes after it (at most three).
std::size_t last_character_size(std::string_view data) {
  std::size_t size = 1;
  // For "\xc3\xa9" the last byte is a continuation, so size grows to 2 and stops at the start of
  // the data.
  while (size < data.size() && size < 4 && (static_cast<unsigned char>(data[data.size() - size]) & 0xC0) == 0x80) {
    ++size;
  }
  return size;
}

bool is_sgr_mouse_report(std::string_view data) {
  if (!data.starts_with("\x1b[<") || data.size() < 4) return false;
  const char last = data.back();
  if (last != 'M' && last != 'm') return false;
  // "\x1b[<M" leaves an empty middle, which passes, so it still counts as a report.
  return all_of(data.substr(3, data.size() - 4), [](char c) { return is_digit(c) || c == ';'; });
}

}  // namespace

bool is_user_input(std::string_view data) {
  if (data.size() <= 1) return true;
  if (data[0] == kEsc && data[1] == ']') return false;
  if (is_sgr_mouse_report(data)) return false;
  // Three bytes follow the ESC [ M prefix, hence exactly six.
  if (data.size() == 6 && data.starts_with("\x1b[M")) return false;
  if (!data.starts_with("\x1b[")) return true;
  if (data.size() == 2) return true;

  const std::size_t final_size = last_character_size(data.substr(2));
  const std::string_view between = data.substr(2, data.size() - 2 - final_size);
  if (!all_of(between, [](char c) { return is_digit(c) || c == ';' || c == '>' || c == '?'; })) return true;
  if (final_size != 1) return true;
  const char final = data.back();
  return !(final == 'I' || final == 'O' || final == 'R' || final == 'c');
}

}  // namespace morvik::agents
