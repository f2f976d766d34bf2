/*
 * Spells numbers as JSON text by appending to the caller's string. For floats, std::to_chars gives
 * the shortest round-trip digits in scientific form, append_float splits them into sign, digits
 * and decimal exponent, and lay_out chooses plain or exponent notation. Integers go straight
 * through std::to_chars.
 */
#include "core/base/json_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace morvik::json {
namespace {

// Lays out the shortest digits `d1..dn` with decimal exponent `exp` (value is
// d1.d2...dn x 10^exp) by the notation rules above.
void lay_out(std::string& out, bool negative, std::string_view digits, int exp, int plain_min, int plain_max) {
  if (negative) out += '-';
  const int n = static_cast<int>(digits.size());
  if (exp >= plain_min && exp <= plain_max) {
    if (exp < 0) {
      out += "0.";
      // 0.0025 has the digits "25" and exp -3, so two zeros go between the point and the digits.
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    } else if (exp <= n - 2) {
      // 12.5 has the digits "125" and exp 1: the point falls after the first two.
      out.append(digits.substr(0, static_cast<std::size_t>(exp + 1)));
      out += '.';
      out.append(digits.substr(static_cast<std::size_t>(exp + 1)));
    } else {
      out += digits;
      // 1200 has the digits "12" and exp 3, so 3 - 2 + 1 = 2 zeros fill the places up to the
      // point.
      out.append(static_cast<std::size_t>(exp - n + 1), '0');
      out += ".0";
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits.substr(1));
  }
  out += exp < 0 ? "e-" : "e+";
  out += std::to_string(std::abs(exp));
}

template <typename F>
void append_float(std::string& out, F value, int plain_min, int plain_max) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    // Negative zero compares equal to zero, so signbit is what keeps its sign.
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Scientific form of the shortest round-trip digits: "-d.ddde+XX".
  char buf[64];
  // F picks the overload, so a 32-bit 0.1 gives the digit "1" and not the longer digits of the
  // nearest double.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const auto e = sci.find('e');
  std::string digits;
  digits.reserve(e);
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exp = 0;
  std::string_view exp_text = sci.substr(e + 1);
  // std::from_chars takes a minus sign but refuses a plus sign.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);
  lay_out(out, negative, digits, exp, plain_min, plain_max);
}

}  // namespace

void append_f64(std::string& out, double value) { append_float(out, value, -5, 15); }
void append_f32(std::string& out, float value) { append_float(out, value, -6, 12); }

void append_i64(std::string& out, std::int64_t value) {
  // The longest 64-bit integers take 20 characters, so the conversion cannot run out of room and
  // its error code needs no check.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void append_u64(std::string& out, std::uint64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

std::string f64_text(double value) {
  std::string out;
  append_f64(out, value);
  return out;
}

}  // namespace morvik::json
