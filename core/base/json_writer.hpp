#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvik::json {

// Appends `text` as a JSON string literal: quotation mark and reverse solidus
// escaped, \b \t \n \f \r for those controls, \u00xx (lower case) for the other
// bytes below 0x20; everything else, "/" and non-ASCII included, unchanged.
void append_string_literal(std::string& out, std::string_view text);

// Builds one JSON text. Compact writes no whitespace outside strings; pretty
// puts each member or element on its own line, two spaces per level, ": "
// after keys, "{}" / "[]" for empty containers and no final line break.
//
// The caller keeps the calls balanced (a key before each object member). A
// value that cannot be written (a path that is not UTF-8, a number that is
// not finite, which JSON cannot hold and the text gives as null) marks the
// writer failed; the text is then not to be used.
class Writer {
 public:
  enum class Style { compact, pretty };

  explicit Writer(Style style = Style::compact) : pretty_(style == Style::pretty) {}

  void null();
  void boolean(bool value);
  void i64(std::int64_t value);
  void u64(std::uint64_t value);
  void f64(double value);
  void f32(float value);
  void string(std::string_view text);
  // Untyped values: objects in the ascending key order nlohmann keeps them in.
  void value(const nlohmann::json& value);
  // A JSON text the caller already has, written as it is.
  void raw(std::string_view json_text);

  void begin_object();
  void key(std::string_view key);
  void end_object();
  void begin_array();
  void end_array();

  void fail(std::string message);
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void close(char bracket);

  std::string out_;
  std::string error_;
  // One entry per open container: whether it has an element yet.
  std::vector<bool> has_element_;
  bool after_key_ = false;
  bool pretty_;
};

}  // namespace morvik::json
