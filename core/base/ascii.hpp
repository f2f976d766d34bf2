#pragma once
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace morvik {

// ASCII only, whatever the locale: these read protocol and file text, where
// a locale's idea of a digit or a capital would change the meaning.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Decimal digits only, within T, after an optional "+" (or "-" when the
// caller allows it). An unsigned T takes a minus only before zero.
template <class T>
std::optional<T> parse_decimal(std::string_view text, bool allow_minus = false) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  const auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  if (negative) {
    if constexpr (std::is_signed_v<T>) {
      if (magnitude > max + 1) return std::nullopt;
      return static_cast<T>(0 - magnitude);
    } else {
      if (magnitude != 0) return std::nullopt;
    }
  }
  if (magnitude > max) return std::nullopt;
  return static_cast<T>(magnitude);
}

}  // namespace morvik
