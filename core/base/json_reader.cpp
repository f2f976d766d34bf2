/*
 * Reads JSON text strictly, piece by piece as the caller asks, and keeps the first failure with
 * its line and column. After a failure the reading methods return false at once, so a caller may
 * chain calls and look at the error at the end. Arrays go begin_array, next_element before each
 * element, end_array; objects go begin_object, next_key, colon, the value, end_object. Each
 * container opened this way takes one unit of remaining_depth_ and one entry of first_, and its
 * end call gives both back. Skipping walks the text with a stack of its own instead.
 */
#include "core/base/json_reader.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/base/ascii.hpp"
#include "core/base/json_number.hpp"
#include "core/base/json_string_stop.hpp"
#include "core/base/utf8.hpp"

namespace morvik::json {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exponent of the first significant digit of a number too large or too small
// for a double: its sign tells overflow from underflow.
long long leading_exponent(std::string_view number) {
  long long exponent = 0;
  const auto e = number.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    for (char c : digits) {
      // The cap leaves room for the next multiplication by ten however many digits follow; at that
      // size the sign alone matters.
      exponent = std::min(exponent * 10 + (c - '0'), 1LL << 40);
    }
    if (negative) exponent = -exponent;
    number = number.substr(0, e);
  }
  if (!number.empty() && number[0] == '-') number.remove_prefix(1);
  const auto point = std::min(number.find('.'), number.size());
  long long index = 0;  // position of the digit among the mantissa digits
  for (char c : number) {
    if (c == '.') continue;
    if (c != '0') break;
    ++index;
  }
  // For "123e400" the point is at 3 and index is 0, giving 2 + 400 = 402. For "0.00123e-400" the
  // point is at 1 and three zeros are passed, giving -3 - 400 = -403.
  return static_cast<long long>(point) - index - 1 + exponent;
}

}  // namespace

std::string ReadError::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Erro ReadError::erro() const { return Erro{text(), tipo}; }

std::string describe(const Number& number) {
  std::string out;
  switch (number.kind) {
    case Number::Kind::unsigned_integer:
      out = "integer `";
      append_u64(out, number.u);
      break;
    case Number::Kind::signed_integer:
      out = "integer `";
      append_i64(out, number.i);
      break;
    case Number::Kind::floating:
      out = "floating point `";
      append_f64(out, number.f);
      break;
  }
  out += '`';
  return out;
}

// Quotes a string for an error message, with control characters escaped so that they cannot break
// up the message. Other bytes, non-ASCII ones included, are copied as they are.
std::string describe_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "string \"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    unsigned code = 0;
    switch (c) {
      case '\0': out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      code = c;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      code = static_cast<unsigned char>(text[++i]);
    } else {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\u{";
    if (code >= 0x10) out += kHex[code >> 4];
    out += kHex[code & 0xF];
    out += '}';
  }
  out += '"';
  return out;
}

std::string describe(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
    case T::discarded: return "null";
    case T::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_unsigned: return describe(Number{Number::Kind::unsigned_integer, value.get<std::uint64_t>(), 0, 0});
    case T::number_integer: return describe(Number{Number::Kind::signed_integer, 0, value.get<std::int64_t>(), 0});
    case T::number_float: return describe(Number{Number::Kind::floating, 0, 0, value.get<double>()});
    case T::string: return describe_string(value.get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::object: return "map";
    case T::binary: return "byte array";
  }
  return "null";
}

// Keeps the first failure and ignores later ones, so an outer reader cannot overwrite the cause
// found deeper down. The result is false in every case, which lets callers return the call itself.
bool Reader::fail_at(std::size_t index, std::string message, Erro::Tipo tipo) {
  if (failed_) return false;
  failed_ = true;
  error_.tipo = tipo;
  const std::string_view before = text_.substr(0, index);
  const auto last_break = before.rfind('\n');
  const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
  error_.message = std::move(message);
  error_.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  error_.column = index - line_start;
  return false;
}

bool Reader::fail(std::string message, Erro::Tipo tipo) { return fail_at(pos_, std::move(message), tipo); }

bool Reader::fail_at_next(std::string message, Erro::Tipo tipo) {
  // Meant for a byte that peek has seen but not taken: one past it gives its column counted from
  // 1. At the end of the text the index stays at the end.
  return fail_at(std::min(text_.size(), pos_ + 1), std::move(message), tipo);
}

// Moves past whitespace but leaves the byte found in place, so calling it twice is harmless. The
// unsigned cast keeps a byte 0xFF from being mistaken for the -1 that means the end.
int Reader::peek() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++pos_;
  }
  return -1;
}

bool Reader::finish() {
  if (failed_) return false;
  if (peek() >= 0) return fail_at_next("trailing characters");
  return true;
}

// The caller has already taken the first letter. No whitespace is allowed inside the word, and
// what follows it is not looked at: in "nullx" the x is left for the next call to refuse.
bool Reader::expect_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ == text_.size()) return fail("EOF while parsing a value", Erro::Tipo::cortado);
    if (text_[pos_++] != expected) return fail("expected ident");
  }
  return true;
}

// Reads the scalar it finds so that the message can name it, which means a malformed one is
// reported for its own syntax error instead. Arrays and objects are named from their bracket
// without being entered. The result is false in every case.
bool Reader::invalid_type(std::string_view expected) {
  if (failed_) return false;
  std::string found;
  const int c = peek();
  switch (c) {
    case 'n':
      ++pos_;
      if (!expect_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      ++pos_;
      if (!expect_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      ++pos_;
      if (!expect_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      Number number;
      if (!parse_number(number)) return false;
      found = describe(number);
      break;
    }
    case '"':
      ++pos_;
      if (!scan_string(&scratch_)) return false;
      found = describe_string(scratch_);
      break;
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: return fail_at_next("expected value");
  }
  std::string message = "invalid type: ";
  message += found;
  message += ", expected ";
  message += expected;
  return fail(std::move(message));
}

bool Reader::read_bool(bool& out) {
  if (failed_) return false;
  switch (peek()) {
    case -1: return fail_at_next("EOF while parsing a value", Erro::Tipo::cortado);
    case 't':
      ++pos_;
      // Set before the rest of the word is checked, so out means nothing when the call returns
      // false.
      out = true;
      return expect_ident("rue");
    case 'f':
      ++pos_;
      out = false;
      return expect_ident("alse");
    default: return invalid_type("a boolean");
  }
}

bool Reader::before_string(std::string_view expected) {
  if (failed_) return false;
  const int c = peek();
  if (c < 0) return fail_at_next("EOF while parsing a value", Erro::Tipo::cortado);
  if (c != '"') return invalid_type(expected);
  ++pos_;
  return true;
}

bool Reader::read_string(std::string& out, std::string_view expected) {
  return before_string(expected) && scan_string(&out);
}

bool Reader::read_string_view(std::string_view& out, std::string_view expected) {
  return before_string(expected) && scan_string_view(out);
}

bool Reader::read_number(Number& out, std::string_view expected) {
  if (failed_) return false;
  const int c = peek();
  if (c < 0) return fail_at_next("EOF while parsing a value", Erro::Tipo::cortado);
  if (c != '-' && !is_digit(c)) return invalid_type(expected);
  return parse_number(out);
}

// False has two meanings: another value comes next, or the reader has failed. A misspelt "nulo"
// sets the failure, and the read the caller then tries returns false too.
bool Reader::take_null() {
  if (failed_ || peek() != 'n') return false;
  ++pos_;
  return expect_ident("ull");
}

bool Reader::read_null(std::string_view expected) {
  if (failed_) return false;
  const int c = peek();
  if (c < 0) return fail_at_next("EOF while parsing a value", Erro::Tipo::cortado);
  if (c != 'n') return invalid_type(expected);
  ++pos_;
  return expect_ident("ull");
}

// Expects pos_ on a minus sign or a digit. An integer that fits 64 bits is kept exact; anything
// with a fraction or exponent, or too large, becomes a double converted from the whole spelling.
bool Reader::parse_number(Number& out) {
  const std::size_t n = text_.size();
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ == n) return fail("EOF while parsing a value", Erro::Tipo::cortado);
  const char first = text_[pos_++];
  std::uint64_t significand = 0;
  // Tells a true overflow from a zero with a huge exponent: 1e9999999999 is refused, 0e9999999999
  // is 0.0.
  bool nonzero = false;
  bool floating = false;
  if (first == '0') {
    if (pos_ < n && is_digit(text_[pos_])) return fail_at_next("invalid number");
  } else if (first >= '1' && first <= '9') {
    nonzero = true;
    significand = static_cast<std::uint64_t>(first - '0');
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    while (pos_ < n && is_digit(text_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tested before multiplying, so significand never wraps. With 1844674407370955161 so far, a
      // digit 5 gives exactly the 64-bit maximum, while a digit 6 turns the number into a floating
      // one. From then on the digits are only passed over.
      if (!floating && significand > (kMax - digit) / 10) floating = true;
      if (!floating) significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    return fail("invalid number");
  }
  if (pos_ < n && text_[pos_] == '.') {
    floating = true;
    ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < n && is_digit(text_[pos_])) nonzero |= text_[pos_++] != '0';
    if (pos_ == digits) {
      return pos_ < n ? fail_at_next("invalid number") : fail_at_next("EOF while parsing a value", Erro::Tipo::cortado);
    }
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    floating = true;
    ++pos_;
    bool positive_exponent = true;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) positive_exponent = text_[pos_++] == '+';
    if (pos_ == n) return fail("EOF while parsing a value", Erro::Tipo::cortado);
    if (!is_digit(text_[pos_++])) return fail("invalid number");
    long long exponent = text_[pos_ - 1] - '0';
    while (pos_ < n && is_digit(text_[pos_])) {
      exponent = exponent * 10 + (text_[pos_++] - '0');
      // Past this size the sign of the exponent and nonzero settle the result, and stopping here
      // keeps the sum from overflowing. The digits left are still consumed, so the reader ends up
      // after the number.
      if (exponent > std::numeric_limits<std::int32_t>::max()) {
        if (nonzero && positive_exponent) return fail("number out of range");
        while (pos_ < n && is_digit(text_[pos_])) ++pos_;
        out = Number{Number::Kind::floating, 0, 0, negative ? -0.0 : 0.0};
        return true;
      }
    }
  }
  if (!floating) {
    if (!negative) {
      out = Number{Number::Kind::unsigned_integer, significand, 0, 0};
      return true;
    }
    constexpr auto kMinMagnitude = std::uint64_t{1} << 63;
    if (significand <= kMinMagnitude) {
      // The magnitude 2^63 has no positive int64 counterpart to negate, so the minimum is given
      // directly. Larger magnitudes fall through to the double.
      const auto value = significand == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                      : -static_cast<std::int64_t>(significand);
      out = Number{Number::Kind::signed_integer, 0, value, 0};
      return true;
    }
  }
  const std::string_view spelled = text_.substr(start, pos_ - start);
  double value = 0;
  const auto res = std::from_chars(spelled.data(), spelled.data() + spelled.size(), value);
  if (res.ec == std::errc::result_out_of_range || std::isinf(value)) {
    // from_chars reports the same error for too large and too small and leaves value unset, so the
    // exponent decides: 1e400 is refused and 1e-400 becomes 0.0.
    if (leading_exponent(spelled) > 0) return fail("number out of range");
    value = negative ? -0.0 : 0.0;
  }
  out = Number{Number::Kind::floating, 0, 0, value};
  return true;
}

bool Reader::hex4(std::uint16_t& out) {
  if (pos_ + 4 > text_.size()) {
    // With fewer than four bytes left the text counts as cut short, even if those bytes are no hex
    // digits, and the error is placed at its end.
    pos_ = text_.size();
    return fail("EOF while parsing a string", Erro::Tipo::cortado);
  }
  out = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(text_[pos_++]);
    if (v < 0) return fail("invalid escape");
    out = static_cast<std::uint16_t>((out << 4) | v);
  }
  return true;
}

// A code point above U+FFFF is written as two escapes, a lead half followed at once by a trail
// half. Neither half has a UTF-8 form by itself, so a trail without a lead and a lead without a
// trail are both refused.
bool Reader::parse_unicode_escape(std::string& out) {
  std::uint16_t lead = 0;
  if (!hex4(lead)) return false;
  if (lead >= 0xDC00 && lead <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  if (lead < 0xD800 || lead > 0xDBFF) {
    append_utf8(out, lead);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    if (pos_ == text_.size()) return fail("EOF while parsing a string", Erro::Tipo::cortado);
    if (text_[pos_++] != expected) return fail("unexpected end of hex escape");
  }
  std::uint16_t trail = 0;
  if (!hex4(trail)) return false;
  if (trail < 0xDC00 || trail > 0xDFFF) return fail("lone leading surrogate in hex escape");
  append_utf8(out, 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (trail - 0xDC00));
  return true;
}

bool Reader::parse_escape(std::string& out) {
  if (pos_ == text_.size()) return fail("EOF while parsing a string", Erro::Tipo::cortado);
  switch (text_[pos_++]) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': return parse_unicode_escape(out);
    default: return fail("invalid escape");
  }
}

bool Reader::skip_escape() {
  if (pos_ == text_.size()) return fail("EOF while parsing a string", Erro::Tipo::cortado);
  switch (text_[pos_++]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't': return true;
    case 'u': {
      std::uint16_t ignored = 0;
      return hex4(ignored);
    }
    default: return fail("invalid escape");
  }
}

// After the opening quotation mark. `out` null skips the string: escapes are
// only checked for form, as nothing will use the text.
bool Reader::scan_string(std::string* out) {
  if (out) out->clear();
  const std::size_t n = text_.size();
  const std::size_t open = pos_;
  // Start of the bytes not yet copied. Plain stretches are appended whole: for ab\ncd, first "ab",
  // then the newline from parse_escape, then "cd".
  std::size_t run = pos_;
  std::uint64_t seen = 0;  // the bytes passed or-ed together, for the bit that marks non-ASCII
  for (;;) {
    pos_ = string_stop(text_, pos_, seen);
    if (pos_ == n) return fail("EOF while parsing a string", Erro::Tipo::cortado);
    const char c = text_[pos_];
    if (c == '"') {
      if (out) out->append(text_.substr(run, pos_ - run));
      ++pos_;
      // The check runs on the raw bytes between the quotation marks, so it also holds for a
      // skipped string. If seen has no high bit the string is pure ASCII and needs no second pass.
      if ((seen & kHighBits) != 0 && !is_valid_utf8(text_.substr(open, pos_ - 1 - open))) {
        return fail("invalid unicode code point");
      }
      return true;
    }
    if (c == '\\') {
      if (out) out->append(text_.substr(run, pos_ - run));
      ++pos_;
      if (!(out ? parse_escape(*out) : skip_escape())) return false;
      run = pos_;
      continue;
    }
    // What is left at this point is a control character. A string being read reports the position
    // after it, a skipped one the position before it.
    if (out) ++pos_;
    return fail("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

bool Reader::scan_string_view(std::string_view& out) {
  const std::size_t open = pos_;
  std::uint64_t seen = 0;
  const std::size_t end = string_stop(text_, pos_, seen);
  // A string with no escapes is handed out as a view of the input without a copy. pos_ moves only
  // on success, so the fallback below starts again from the same place.
  if (end < text_.size() && text_[end] == '"' &&
      ((seen & kHighBits) == 0 || is_valid_utf8(text_.substr(open, end - open)))) {
    out = text_.substr(open, end - open);
    pos_ = end + 1;
    return true;
  }
  // An escape, a control character, broken UTF-8 or the end of the text:
  // read and refused the one way.
  if (!scan_string(&scratch_)) return false;
  // This view lies in scratch_ and is lost at the next read that fills it, unlike one from the
  // path above, which lasts as long as the text.
  out = scratch_;
  return true;
}

// Checks the grammar and computes no value, so there is no range check: 1e999 can be skipped,
// though parse_number refuses it.
bool Reader::skip_number() {
  const std::size_t n = text_.size();
  if (text_[pos_] == '-') ++pos_;
  const char first = pos_ < n ? text_[pos_++] : '\0';
  if (first == '0') {
    if (pos_ < n && is_digit(text_[pos_])) return fail_at_next("invalid number");
  } else if (first >= '1' && first <= '9') {
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  } else {
    return fail("invalid number");
  }
  if (pos_ < n && text_[pos_] == '.') {
    ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
    if (pos_ == digits) return fail_at_next("invalid number");
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    const char digit = pos_ < n ? text_[pos_++] : '\0';
    if (!is_digit(digit)) return fail("invalid number");
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  return true;
}

bool Reader::enter(std::string_view expected, char bracket) {
  if (failed_) return false;
  const int c = peek();
  if (c < 0) return fail_at_next("EOF while parsing a value", Erro::Tipo::cortado);
  if (c != bracket) return invalid_type(expected);
  // The limit also bounds the recursion of read_value, which opens each container through here.
  // The opening that would bring the count to zero is refused before anything is pushed.
  if (--remaining_depth_ == 0) return fail_at_next("recursion limit exceeded", Erro::Tipo::fundo_demais);
  ++pos_;
  // True until the first element or key is met, which is how next_element and before_key know that
  // no comma is due yet.
  first_.push_back(true);
  return true;
}

bool Reader::begin_array(std::string_view expected) { return enter(expected, '['); }
bool Reader::begin_object(std::string_view expected) { return enter(expected, '{'); }

// Two answers come back: false for a failure, and more for whether an element follows. At the
// closing bracket it returns true with more false and leaves the bracket for end_array.
bool Reader::next_element(bool& more) {
  more = false;
  if (failed_) return false;
  int c = peek();
  if (c == ']') return true;
  if (c < 0) return fail_at_next("EOF while parsing a list", Erro::Tipo::cortado);
  if (first_.back()) {
    first_.back() = false;
  } else if (c == ',') {
    ++pos_;
    c = peek();
  } else {
    return fail_at_next("expected `,` or `]`");
  }
  // An empty array has already returned above, so a bracket here comes straight after a comma, as
  // in [1,].
  if (c == ']') return fail_at_next("trailing comma");
  if (c < 0) return fail_at_next("EOF while parsing a value", Erro::Tipo::cortado);
  more = true;
  return true;
}

bool Reader::end_array() {
  if (failed_) return false;
  switch (peek()) {
    case ']':
      ++pos_;
      ++remaining_depth_;
      first_.pop_back();
      return true;
    // A caller may stop before the last element. Looking past the comma tells [1,2,] from [1,2,3]
    // with the 3 unread.
    case ',': ++pos_; return fail_at_next(peek() == ']' ? "trailing comma" : "trailing characters");
    case -1: return fail_at_next("EOF while parsing a list", Erro::Tipo::cortado);
    default: return fail_at_next("trailing characters");
  }
}

// Takes the comma and the opening quotation mark, so the key can be scanned straight away. A
// closing brace stays in place for end_object.
bool Reader::before_key(bool& more) {
  more = false;
  if (failed_) return false;
  int c = peek();
  if (c == '}') return true;
  if (c < 0) return fail_at_next("EOF while parsing an object", Erro::Tipo::cortado);
  if (first_.back()) {
    first_.back() = false;
  } else if (c == ',') {
    ++pos_;
    c = peek();
  } else {
    return fail_at_next("expected `,` or `}`");
  }
  switch (c) {
    case '"':
      ++pos_;
      more = true;
      return true;
    case '}': return fail_at_next("trailing comma");
    case -1: return fail_at_next("EOF while parsing a value", Erro::Tipo::cortado);
    default: return fail_at_next("key must be a string");
  }
}

bool Reader::next_key(std::string& key, bool& more) { return before_key(more) && (!more || scan_string(&key)); }

// The key may lie in scratch_, so compare or copy it before reading the member's value.
bool Reader::next_key_view(std::string_view& key, bool& more) {
  return before_key(more) && (!more || scan_string_view(key));
}

bool Reader::colon() {
  if (failed_) return false;
  switch (peek()) {
    case ':': ++pos_; return true;
    case -1: return fail_at_next("EOF while parsing an object", Erro::Tipo::cortado);
    default: return fail_at_next("expected `:`");
  }
}

bool Reader::end_object() {
  if (failed_) return false;
  switch (peek()) {
    case '}':
      ++pos_;
      ++remaining_depth_;
      first_.pop_back();
      return true;
    case ',': return fail_at_next("trailing comma");
    case -1: return fail_at_next("EOF while parsing an object", Erro::Tipo::cortado);
    default: return fail_at_next("trailing characters");
  }
}

// Takes the closing brace, when it is next, so that the position falls after the object. A failure
// recorded earlier is still the one kept.
bool Reader::fail_closing_object(std::string message) {
  if (peek() == '}') ++pos_;
  return fail(std::move(message));
}

bool Reader::fail_closing_array(std::string message) {
  const int c = peek();
  if (c == ']') {
    ++pos_;
  } else if (c == ',') {
    // With elements left over, the position moves past the comma and any blanks to the start of
    // the next element.
    ++pos_;
    peek();
  }
  return fail(std::move(message));
}

bool Reader::skip_value() { return skip(false); }

// Hands out the raw spelling of one value, without the whitespace before it, as a view of the
// input. Unlike skip_value it enforces the depth limit.
bool Reader::capture_value(std::string_view& text) {
  if (failed_) return false;
  peek();
  const std::size_t start = pos_;
  if (!skip(true)) return false;
  text = text_.substr(start, pos_ - start);
  return true;
}

// Passes over one value in a loop, not by recursion, so deep nesting costs a byte per level in
// skip_stack_ and no call stack. enclosing is the innermost open container and open holds those
// around it. In {"a":[1]} the [ pushes { onto open; after the 1, the ] closes the array and brings
// { back, and the } ends the value.
bool Reader::skip(bool limited) {
  if (failed_) return false;
  std::string& open = skip_stack_;
  open.clear();
  char enclosing = 0;
  for (;;) {
    int c = peek();
    char frame = 0;
    switch (c) {
      case -1: return fail_at_next("EOF while parsing a value", Erro::Tipo::cortado);
      case 'n':
        ++pos_;
        if (!expect_ident("ull")) return false;
        break;
      case 't':
        ++pos_;
        if (!expect_ident("rue")) return false;
        break;
      case 'f':
        ++pos_;
        if (!expect_ident("alse")) return false;
        break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        if (!skip_number()) return false;
        break;
      case '"':
        ++pos_;
        if (!scan_string(nullptr)) return false;
        break;
      case '[':
      case '{':
        // Adds up the containers opened through enter, the outer ones open here, and the new one
        // with or without an innermost one around it. A total of 127 passes and 128 is refused, so
        // captured text keeps to the same limit as enter.
        if (limited && 128 - remaining_depth_ + static_cast<int>(open.size()) + (enclosing ? 2 : 1) >= 128) {
          return fail_at_next("recursion limit exceeded", Erro::Tipo::fundo_demais);
        }
        if (enclosing) open.push_back(enclosing);
        enclosing = 0;
        ++pos_;
        frame = static_cast<char>(c);
        break;
      default: return fail_at_next("expected value");
    }
    bool accept_comma = true;
    if (frame) {
      // Nothing has been read inside the new container yet, so a comma is not accepted: [,1] goes
      // on to fail with "expected value".
      accept_comma = false;
    } else if (enclosing) {
      frame = enclosing;
      enclosing = 0;
    } else if (!open.empty()) {
      frame = open.back();
      open.pop_back();
    } else {
      return true;
    }
    for (;;) {
      c = peek();
      if (c == ',' && accept_comma) {
        ++pos_;
        break;
      }
      const bool closes = (c == ']' && frame == '[') || (c == '}' && frame == '{');
      if (!closes) {
        if (c < 0)
          return fail_at_next(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object",
                              Erro::Tipo::cortado);
        if (accept_comma) return fail_at_next(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        break;
      }
      ++pos_;
      // With no container left around it, the one just closed was the value being skipped.
      // Otherwise it was an element of its parent, so the loop goes on to look for that parent's
      // comma or closing bracket, as in [[1],2].
      if (open.empty()) return true;
      frame = open.back();
      open.pop_back();
      accept_comma = true;
    }
    // Reached both after an opening brace and after a comma, so this one place checks the key and
    // colon of each member.
    if (frame == '{') {
      c = peek();
      if (c < 0) return fail_at_next("EOF while parsing an object", Erro::Tipo::cortado);
      if (c != '"') return fail_at_next("key must be a string");
      ++pos_;
      if (!scan_string(nullptr)) return false;
      if (!colon()) return false;
    }
    enclosing = frame;
  }
}

// Builds the untyped value, calling itself for elements and members. When it returns false, out
// may hold a part of the value.
bool Reader::read_value(nlohmann::json& out) {
  if (failed_) return false;
  switch (peek()) {
    case -1: return fail_at_next("EOF while parsing a value", Erro::Tipo::cortado);
    case 'n':
      ++pos_;
      out = nullptr;
      return expect_ident("ull");
    case 't':
      ++pos_;
      out = true;
      return expect_ident("rue");
    case 'f':
      ++pos_;
      out = false;
      return expect_ident("alse");
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      Number number;
      if (!parse_number(number)) return false;
      switch (number.kind) {
        // The kind chooses the type stored, so large unsigned integers stay exact and 2.0 stays a
        // floating number.
        case Number::Kind::unsigned_integer: out = number.u; break;
        case Number::Kind::signed_integer: out = number.i; break;
        case Number::Kind::floating: out = number.f; break;
      }
      return true;
    }
    case '"': {
      ++pos_;
      std::string text;
      if (!scan_string(&text)) return false;
      out = std::move(text);
      return true;
    }
    case '[': {
      // The bracket has just been seen, so this can fail only at the depth limit.
      if (!begin_array("")) return false;
      out = nlohmann::json::array();
      bool more = false;
      while (next_element(more) && more) {
        nlohmann::json element;
        if (!read_value(element)) return false;
        out.push_back(std::move(element));
      }
      // The loop also stops when next_element fails; end_array then returns false because the
      // failure is recorded.
      return end_array();
    }
    case '{': {
      if (!begin_object("")) return false;
      out = nlohmann::json::object();
      auto& members = out.get_ref<nlohmann::json::object_t&>();
      std::string key;
      bool more = false;
      while (next_key(key, more) && more) {
        nlohmann::json member;
        if (!colon() || !read_value(member)) return false;
        // A repeated key replaces the earlier member: {"a":1,"a":2} gives 2.
        members.insert_or_assign(key, std::move(member));
      }
      return end_object();
    }
    default: return fail_at_next("expected value");
  }
}

}  // namespace morvik::json
