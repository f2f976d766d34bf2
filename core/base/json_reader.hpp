#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/erro_valor.hpp"

namespace morvik::json {

// A refused JSON text or value. Text readers give the line (from 1) and the
// byte column of the place the reader stopped at; value readers give none.
// A text that ended too early ("EOF while parsing a list", "... an object",
// "... a string", "... a value") is `cortado`: a file still being written,
// not a broken one. Nesting past the limit is `fundo_demais`.
struct ReadError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  Erro::Tipo tipo = Erro::Tipo::outro;

  // The message, then " at line {l} column {c}" when there is a position.
  std::string text() const;
  Erro erro() const;
};

// A JSON number as it was spelled: integers without fraction or exponent stay
// integers (unsigned when not negative), everything else is a float.
struct Number {
  enum class Kind { unsigned_integer, signed_integer, floating } kind = Kind::unsigned_integer;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// How refusals describe what they found: "null", "boolean `true`",
// "integer `5`", "floating point `2.5`", "string \"text\"", "sequence", "map".
std::string describe(const Number& number);
std::string describe_string(std::string_view text);
std::string describe(const nlohmann::json& value);

// Strict pull reader over one JSON text (RFC 8259; only space, tab, line feed
// and carriage return are whitespace, so a byte-order mark is refused).
//
// Every call returns false once the reader has failed; the first error stays.
// Arrays and objects may nest 127 deep while read; `skip_value` has no depth
// limit and no recursion. Error texts and positions follow one fixed set of
// messages ("expected value", "trailing characters", "EOF while parsing a
// string", "invalid type: null, expected a string", ...).
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool failed() const { return failed_; }
  const ReadError& error() const { return error_; }

  // Skips whitespace; the next byte, or -1 at the end of the text.
  int peek();
  // After the value: only whitespace may follow ("trailing characters").
  bool finish();

  // Typed scalars. A value of another kind is refused with
  // "invalid type: {found}, expected {expected}".
  bool read_bool(bool& out);
  bool read_string(std::string& out, std::string_view expected = "a string");
  // As `read_string`, the text pointing into the text read when the string
  // has no escape (else into the reader); valid until the next call.
  bool read_string_view(std::string_view& out, std::string_view expected = "a string");
  bool read_number(Number& out, std::string_view expected);
  // The literal null when it is next (consumed, true); false otherwise, or on
  // a broken literal ("expected ident"): check failed().
  bool take_null();
  bool read_null(std::string_view expected = "unit");

  // Arrays: begin, then next_element before each element (false `more` at the
  // closing bracket, which end_array consumes), then end_array.
  bool begin_array(std::string_view expected);
  bool next_element(bool& more);
  bool end_array();
  // Objects: begin, then next_key before each member, then colon() and the
  // value, then end_object.
  bool begin_object(std::string_view expected);
  bool next_key(std::string& key, bool& more);
  // As `next_key`, the key given as `read_string_view` gives a string.
  bool next_key_view(std::string_view& key, bool& more);
  bool colon();
  bool end_object();

  // Reads and drops one value of any kind, iteratively.
  bool skip_value();
  // Reads one value of any kind, keeping the nesting limit, and hands back
  // its text, to be read later by its own rules (held members of a record
  // whose tag may come last). Escapes and number ranges are checked then.
  bool capture_value(std::string_view& text);
  // One value of any kind as an untyped value; numbers keep their kind, a key
  // given twice keeps its last value.
  bool read_value(nlohmann::json& out);

  // Refuses the value ahead as of the wrong kind: reads it to describe it,
  // or answers "expected value" when nothing can start there.
  bool invalid_type(std::string_view expected);
  // A caller's own refusal positioned at the last byte read.
  bool fail(std::string message, Erro::Tipo tipo = Erro::Tipo::outro);
  // A caller's own refusal positioned at the next byte.
  bool fail_at_next(std::string message, Erro::Tipo tipo = Erro::Tipo::outro);
  // A record's refusal found at its closing bracket (missing field, invalid
  // length, duplicate field): the bracket, if next, is taken first, so the
  // position names it.
  bool fail_closing_object(std::string message);
  bool fail_closing_array(std::string message);

  // Bytes consumed so far; lets a caller keep the text of a value it read.
  std::size_t offset() const { return pos_; }
  std::string_view text() const { return text_; }

 private:
  bool fail_at(std::size_t index, std::string message, Erro::Tipo tipo);
  bool expect_ident(std::string_view rest);
  // Up to a key's opening quotation mark, consumed; false `more` at the end of the object.
  bool before_key(bool& more);
  // Up to a string's opening quotation mark, consumed; a value of another kind is refused.
  bool before_string(std::string_view expected);
  bool enter(std::string_view expected, char bracket);
  bool parse_number(Number& out);
  bool scan_string(std::string* out);
  bool scan_string_view(std::string_view& out);
  bool parse_escape(std::string& out);
  bool parse_unicode_escape(std::string& out);
  bool skip_escape();
  bool hex4(std::uint16_t& out);
  bool skip_number();
  bool skip(bool limited);

  std::string_view text_;
  std::size_t pos_ = 0;
  int remaining_depth_ = 128;
  bool failed_ = false;
  ReadError error_;
  std::string scratch_;
  std::string skip_stack_;
  // One flag per open array or object: no element read yet.
  std::vector<bool> first_;
};

}  // namespace morvik::json
