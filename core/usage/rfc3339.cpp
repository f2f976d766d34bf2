/*
 * Parses a date-time by hand, moving one position through the text from left to right. The helpers
 * digits and literal advance that position only when they match, and ms_de_rfc3339 returns 0 at
 * the first mismatch. Ranges are checked once the whole text has been consumed, before any
 * calendar arithmetic.
 */
#include "core/usage/rfc3339.hpp"

#include <date/date.h>

namespace morvik::usage {
namespace {

// Exactly `width` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t width, int& out) {
  // pos never passes the end of the text, so this unsigned subtraction cannot wrap.
  if (text.size() - pos < width) return false;
  out = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += width;
  return true;
}

bool literal(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::int64_t ms_de_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(text, pos, 4, year) || !literal(text, pos, '-') || !digits(text, pos, 2, month) ||
      !literal(text, pos, '-') || !digits(text, pos, 2, day)) {
    return 0;
  }
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) return 0;
  ++pos;
  if (!digits(text, pos, 2, hour) || !literal(text, pos, ':') || !digits(text, pos, 2, minute) ||
      !literal(text, pos, ':') || !digits(text, pos, 2, second)) {
    return 0;
  }
  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t first = pos;
    // The first decimal is worth 100,000,000 ns, so ".5" gives 500,000,000. After nine digits the
    // scale is 0, and further digits are consumed without effect.
    std::int64_t scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      nanos += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == first) return 0;
  }
  // An offset is required; a time that ends after its seconds or fraction is refused.
  if (pos >= text.size()) return 0;
  std::int64_t offset_seconds = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    if (!digits(text, pos, 2, oh) || !literal(text, pos, ':') || !digits(text, pos, 2, om)) return 0;
    if (oh > 23 || om > 59) return 0;
    offset_seconds = sign * (oh * 3600 + om * 60);
  } else {
    return 0;
  }
  if (pos != text.size()) return 0;

  const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                 date::day{static_cast<unsigned>(day)}};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return 0;
  std::int64_t leap = 0;
  if (second == 60) {
    second = 59;
    leap = 1;
  }
  const std::int64_t days = date::sys_days(ymd).time_since_epoch().count();
  // The offset is subtracted to reach UTC: 12:00 at -03:00 has an offset of -10,800 seconds and
  // becomes 15:00.
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second + leap - offset_seconds;
  // The fraction counts forward even before 1970: 1969-12-31T23:59:59.5Z is -1 * 1000 + 500 =
  // -500.
  return seconds * 1000 + nanos / 1'000'000;
}

}  // namespace morvik::usage
