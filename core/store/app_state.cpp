/*
 * Keeps text values by key in the app_state table, with two typed values on top: an exchange rate
 * and an onboarding flag. Their setters go through set_app_state, whose upsert lets a later write
 * replace an earlier one. The rate is stored as plain decimal text and read back by a strict
 * parser; a missing or unreadable text gives the default rate, while database errors are passed on
 * to the caller.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/base/ascii.hpp"
#include "core/store/statement.hpp"
#include "core/store/store.hpp"

namespace morvik::store {
namespace {

using detail::Statement;

constexpr double kDefaultCotacao = 5.0;

// Only `text` is folded; `lower` must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

// For a well-formed number too large or too small for a double: true when it
// is too large. Its decimal magnitude is the place of its first significant
// digit relative to the point, plus the exponent.
bool overflows(std::string_view number) {
  const std::size_t e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  // Only zeros in the mantissa: the number is zero whatever its exponent.
  if (first == std::string_view::npos) return false;
  // "123.4" gives 3 and "0.05" gives -1. With the exponent added below, "1e400" comes to 1 + 400 =
  // 401, too large, and "1e-400" to -399, too small.
  std::int64_t magnitude = first < point ? static_cast<std::int64_t>(point - first)
                                         : -static_cast<std::int64_t>(first - point - 1);
  if (e != std::string_view::npos) {
    std::string_view exponent = number.substr(e + 1);
    const bool negative = exponent.starts_with('-');
    if (negative || exponent.starts_with('+')) exponent.remove_prefix(1);
    std::int64_t value = 0;
    // The cap keeps an exponent of any length from overflowing the integer, and is far beyond what
    // a double can hold.
    for (char c : exponent) value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000'000);
    magnitude += negative ? -value : value;
  }
  return magnitude > 0;
}

// A decimal number as a program would read it from text: optional sign,
// digits around an optional point (at least one digit), optional exponent;
// or "inf", "infinity", "nan" in any case. Nothing else, not even blanks.
std::optional<double> parse_real(std::string_view text) {
  // One sign at most is taken off, since from_chars would refuse a plus: "--5" leaves "-5", which
  // fails below for want of a digit.
  const bool negative = text.starts_with('-');
  std::string_view body = (negative || text.starts_with('+')) ? text.substr(1) : text;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  std::size_t i = 0;
  // Counts digits on both sides of the point, so "5." and ".5" pass and "." does not.
  std::size_t digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < body.size() && is_digit(body[i])) ++i;
    if (i == exponent_start) return std::nullopt;
  }
  // Anything left over refuses the whole text: "5,25" stops at the comma, "0x10" at the x.
  if (i != body.size()) return std::nullopt;

  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // from_chars reports too large and too small alike and leaves the value untouched, so the text
  // itself has to tell which it was.
  if (ec == std::errc::result_out_of_range) {
    value = overflows(body) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// The shortest text that reads back as the same double, never with an exponent.
std::string plain_decimal(double value) {
  // Fixed notation needs 309 digits for the largest double and some 326 characters for the
  // smallest, so 400 are enough.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

constexpr std::string_view kUpsertAppState =
    "INSERT INTO app_state (key, value) VALUES (?1, ?2)\n"
    "         ON CONFLICT(key) DO UPDATE SET value = excluded.value";

}  // namespace

StoreResult<std::optional<std::string>> Store::get_app_state(std::string_view key) {
  return detail::query_optional(db_, "SELECT value FROM app_state WHERE key = ?1", {key},
                                [](const Statement& row) { return row.text(0); });
}

StoreResult<std::vector<std::pair<std::string, std::string>>> Store::app_state_with_prefix(std::string_view prefix) {
  // Compared as exact text and not with LIKE, so "%" and "_" in the prefix stand for themselves
  // and letter case counts.
  return detail::query_all(db_, "SELECT key, value FROM app_state WHERE substr(key, 1, length(?1)) = ?1 ORDER BY key",
                           {prefix}, [](const Statement& row) -> Resultado<std::pair<std::string, std::string>> {
                             auto key = row.text(0);
                             if (!key) return std::unexpected(key.error());
                             auto value = row.text(1);
                             if (!value) return std::unexpected(value.error());
                             return std::pair(std::move(*key), std::move(*value));
                           });
}

StoreResult<void> Store::set_app_state(std::string_view key, std::string_view value) {
  if (auto r = detail::execute(db_, kUpsertAppState, {key, value}); !r) return std::unexpected(r.error());
  return {};
}

StoreResult<void> Store::set_app_state_many(const std::vector<std::pair<std::string, std::string>>& pairs) {
  return detail::in_transaction(db_, detail::Begin::deferred, [&]() -> StoreResult<void> {
    for (const auto& [key, value] : pairs) {
      // Returning the error makes the transaction undo the pairs already written. Pairs go in
      // order, so the later of two with the same key wins.
      if (auto r = detail::execute(db_, kUpsertAppState, {key, value}); !r) return std::unexpected(r.error());
    }
    return {};
  });
}

StoreResult<double> Store::get_cotacao_usd_brl() {
  auto stored = detail::query_optional(db_, "SELECT value FROM app_state WHERE key = 'cotacao_usd_brl'", {},
                                       [](const Statement& row) { return row.text(0); });
  if (!stored) return std::unexpected(stored.error());
  // The outer result tells a failed query, the inner optional a missing row; only the latter gives
  // the default.
  if (!*stored) return kDefaultCotacao;
  return parse_real(**stored).value_or(kDefaultCotacao);
}

StoreResult<void> Store::set_cotacao_usd_brl(double rate) {
  // An infinite rate is written as "inf", which the parser reads back.
  return set_app_state("cotacao_usd_brl", plain_decimal(rate));
}

StoreResult<bool> Store::is_introducao_concluida() {
  auto value = get_app_state("introducao_concluida");
  if (!value) return std::unexpected(value.error());
  // A missing row is an empty optional, which compares unequal to "1" and so reads as not done.
  return *value == "1";
}

StoreResult<void> Store::set_introducao_concluida() { return set_app_state("introducao_concluida", "1"); }

}  // namespace morvik::store
