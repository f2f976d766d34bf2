/*
 * Builds JSON text by appending to one string as the calls arrive. Values and keys alike pass
 * through `before_value`, which adds the comma and, in the pretty style, the line break and
 * indent; a stack with one flag per open container tells it whether a comma is due. Opening a
 * container pushes a flag and `close` pops it, so an end call needs its matching begin. A failure
 * is only recorded, and writing goes on.
 */
#include "core/base/json_writer.hpp"

#include <cmath>

#include "core/base/idioma.hpp"
#include "core/base/json_number.hpp"

namespace morvik::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

}  // namespace

void append_string_literal(std::string& out, std::string_view text) {
  out += '"';
  // Start of the text not yet copied, so plain stretches are appended whole. In `ab"c` the quote
  // at index 2 flushes `ab`, and the append after the loop adds `c`.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.substr(run));
  out += '"';
}

void Writer::before_value() {
  // The key already placed the comma and indent for its member, so the value follows it directly.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_element_.empty()) return;
  if (has_element_.back()) out_ += ',';
  has_element_.back() = true;
  if (pretty_) {
    out_ += '\n';
    out_.append(2 * has_element_.size(), ' ');
  }
}

void Writer::close(char bracket) {
  const bool had = has_element_.back();
  // Popped before the indent is computed, so the bracket lines up with the line that opened the
  // container. An empty one gets no line break and stays `{}` or `[]`.
  has_element_.pop_back();
  if (pretty_ && had) {
    out_ += '\n';
    out_.append(2 * has_element_.size(), ' ');
  }
  out_ += bracket;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::i64(std::int64_t value) {
  before_value();
  append_i64(out_, value);
}

void Writer::u64(std::uint64_t value) {
  before_value();
  append_u64(out_, value);
}

void Writer::f64(double value) {
  if (!std::isfinite(value)) fail(tr("número não finito", "non-finite number"));
  before_value();
  append_f64(out_, value);
}

void Writer::f32(float value) {
  if (!std::isfinite(value)) fail(tr("número não finito", "non-finite number"));
  before_value();
  append_f32(out_, value);
}

void Writer::string(std::string_view text) {
  before_value();
  append_string_literal(out_, text);
}

void Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  has_element_.push_back(false);
}

void Writer::key(std::string_view key) {
  before_value();
  append_string_literal(out_, key);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::end_object() { close('}'); }

void Writer::begin_array() {
  before_value();
  out_ += '[';
  has_element_.push_back(false);
}

void Writer::end_array() { close(']'); }

void Writer::fail(std::string message) {
  // The first message wins. `failed` tests for an empty text, so a failure must bring a message
  // that is not empty.
  if (error_.empty()) error_ = std::move(message);
}

void Writer::value(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded: null(); return;
    case T::boolean: boolean(v.get<bool>()); return;
    case T::number_integer: i64(v.get<std::int64_t>()); return;
    case T::number_unsigned: u64(v.get<std::uint64_t>()); return;
    case T::number_float: f64(v.get<double>()); return;
    case T::string: string(v.get_ref<const std::string&>()); return;
    case T::array:
      begin_array();
      for (const auto& element : v) value(element);
      end_array();
      return;
    case T::object:
      begin_object();
      for (const auto& [k, member] : v.items()) {
        key(k);
        value(member);
      }
      end_object();
      return;
    case T::binary:
      // JSON has no byte strings, so binary data becomes an array of numbers from 0 to 255.
      begin_array();
      for (auto byte : v.get_binary()) u64(byte);
      end_array();
      return;
  }
}

}  // namespace morvik::json
