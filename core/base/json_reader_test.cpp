/*
 * Pins down what the strict JSON reader accepts, refuses and reports, both through the parse
 * helper, which builds an untyped value, and through Reader driven call by call. Refusals are
 * compared as whole messages, so wording, line and byte column are all checked. Small tables cover
 * syntax, number kinds and early ends, while generated texts cover nesting and string alignment. A
 * Reader only views its text, so the tests keep that text in a named string or a literal while the
 * reader is used.
 */
#include "core/base/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/base/json.hpp"

namespace morvik::json {
namespace {

// Gives the refusal's text, or the value wrapped in `(read: ...)` when the text was accepted, so a
// case wrongly accepted fails its comparison and shows what was read.
std::string parse_error(std::string_view text) {
  auto value = parse(text);
  return value ? "(read: " + to_text(*value) + ")" : value.error().texto;
}

struct SyntaxCase {
  const char* text;
  const char* error;
};

TEST(JsonReader, RefusesMalformedTextWithThePlaceItStopped) {
  const SyntaxCase cases[] = {
      {"{} x", "trailing characters at line 1 column 4"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"x", "expected value at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[\n1,\n]", "trailing comma at line 3 column 1"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\u12zz\"", "invalid escape at line 1 column 6"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"-1e99999999999", "number out of range at line 1 column 13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_error(c.text), c.error);
  }
}

// An integer past 64 bits turns into a float: 18446744073709551615 is still unsigned, one more is
// not. The same happens one below the lowest signed value. A size too small to hold becomes zero,
// as with 1e-400, whereas 1e400 is refused in the syntax cases.
TEST(JsonReader, NumbersKeepTheKindTheirSpellingGives) {
  const struct {
    const char* text;
    nlohmann::json::value_t kind;
    const char* written;
  } cases[] = {
      {"1.0", nlohmann::json::value_t::number_float, "1.0"},
      {"1e3", nlohmann::json::value_t::number_float, "1000.0"},
      {"0", nlohmann::json::value_t::number_unsigned, "0"},
      {"9223372036854775808", nlohmann::json::value_t::number_unsigned, "9223372036854775808"},
      {"18446744073709551615", nlohmann::json::value_t::number_unsigned, "18446744073709551615"},
      {"18446744073709551616", nlohmann::json::value_t::number_float, "1.8446744073709552e+19"},
      {"-9223372036854775808", nlohmann::json::value_t::number_integer, "-9223372036854775808"},
      {"-9223372036854775809", nlohmann::json::value_t::number_float, "-9.223372036854776e+18"},
      {"-12", nlohmann::json::value_t::number_integer, "-12"},
      {"1e-400", nlohmann::json::value_t::number_float, "0.0"},
      {"-0.0", nlohmann::json::value_t::number_float, "-0.0"},
      {"0.1e-9999999999999", nlohmann::json::value_t::number_float, "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = parse(c.text);
    ASSERT_TRUE(value) << value.error().texto;
    EXPECT_EQ(value->type(), c.kind);
    EXPECT_EQ(to_text(*value), c.written);
  }
}

TEST(JsonReader, UntypedValuesDecodeEscapesAndKeepTheLastOfARepeatedKey) {
  const auto value = parse(" {\"b\" : [true,false,null], \"a\":\"\\u00e9\\ud83d\\ude00\\/\\t\",\"a\":2}\r\n");
  ASSERT_TRUE(value) << value.error().texto;
  // The object is written sorted by key, so `a` comes first though `b` was read first, and its
  // second value, 2, has replaced the string.
  EXPECT_EQ(to_text(*value), "{\"a\":2,\"b\":[true,false,null]}");
  EXPECT_EQ(parse("\"\\u00e9\\ud83d\\ude00\\/\\t\"").value(), "é\xF0\x9F\x98\x80/\t");
}

std::string nested(std::size_t depth, char open, char close, std::string_view inner = "") {
  return std::string(depth, open) + std::string(inner) + std::string(depth, close);
}

// The refusal falls on the opening of the 128th level. Each object opening takes five bytes here,
// so 127 of them fill 635 bytes and the next brace stands at column 636.
TEST(JsonReader, NestsAtMost127Deep) {
  EXPECT_TRUE(parse(nested(127, '[', ']')));
  EXPECT_EQ(parse(nested(128, '[', ']')).error().texto, "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"k\":";
  EXPECT_EQ(parse(objects).error().texto, "recursion limit exceeded at line 1 column 636");
}

TEST(JsonReader, SkipsAnyValueWithoutRecursionOrDepthLimit) {
  const std::string deep = nested(1 << 20, '[', ']', "{\"a\":[1,{\"b\":\"x\"}]}");
  const std::string text = deep + " ,";
  Reader reader(text);
  ASSERT_TRUE(reader.skip_value()) << reader.error().text();
  // The skip ends right behind the value; the space stays unread until `peek` passes over it to
  // the comma.
  EXPECT_EQ(reader.offset(), deep.size());
  EXPECT_EQ(reader.peek(), ',');

  // Skipping still checks structure and escapes. Two of these cases also stand in the syntax table
  // with the same message, so skipping and reading agree on them.
  const SyntaxCase cases[] = {
      {"[1,{\"a\":[}]", "expected value at line 1 column 10"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 ", "EOF while parsing an object at line 1 column 7"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:1}", "key must be a string at line 1 column 2"},
      {"[\"\\q\"]", "invalid escape at line 1 column 4"},
      {"[-]", "invalid number at line 1 column 3"},
      {"[[[", "EOF while parsing a list at line 1 column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Reader bad(c.text);
    EXPECT_FALSE(bad.skip_value());
    EXPECT_EQ(bad.error().text(), c.error);
  }
}

TEST(JsonReader, CapturesAValueKeepingTheNestingLimit) {
  // The object and 126 arrays make 127 levels, the most allowed.
  const std::string text = "{\"a\": [1, {\"b\":null}] ,\"deep\":" + nested(126, '[', ']') + "}";
  Reader reader(text);
  ASSERT_TRUE(reader.begin_object("a map"));
  std::string key;
  bool more = false;
  std::string_view held;
  ASSERT_TRUE(reader.next_key(key, more) && reader.colon() && reader.capture_value(held));
  // The held text runs from the value's first byte to its last, without the spaces around it.
  EXPECT_EQ(held, "[1, {\"b\":null}]");
  ASSERT_TRUE(reader.next_key(key, more) && reader.colon() && reader.capture_value(held));
  EXPECT_EQ(held.size(), 252u);
  EXPECT_TRUE(reader.end_object() && reader.finish());

  // One array more makes 128 levels. Eight bytes come before the arrays, so the last of the 127
  // opening brackets is at column 8 + 127 = 135.
  const std::string too_deep = "{\"deep\":" + nested(127, '[', ']') + "}";
  Reader refused(too_deep);
  ASSERT_TRUE(refused.begin_object("a map") && refused.next_key(key, more) && refused.colon());
  EXPECT_FALSE(refused.capture_value(held));
  EXPECT_EQ(refused.error().text(), "recursion limit exceeded at line 1 column 135");
}

// Strings are read eight bytes at a time up to the first byte that needs a
// look of its own: its end, an escape, a control character, a non-ASCII byte
// or the end of the text falls at every place in a word and past its end,
// and the string reads (or skips, or fails) as a byte at a time would.
TEST(JsonReader, StringsReadTheSameWhereverTheirSpecialBytesFall) {
  struct Case {
    const char* name;
    std::string middle;   // between the bytes before it and seven bytes after
    std::string decoded;  // what those give, or empty with an error
    // Zero means the string must read; any other value is the column of the refusal and selects
    // the error checks below.
    std::size_t error_column = 0;
    // Differs from the column above only for the control character, where skipping stops one byte
    // earlier than reading.
    std::size_t skip_error_column = 0;
    const char* error = "";
  };
  // Twenty lengths put the special byte at each of the eight places in a word, through two full
  // words and into a third.
  for (std::size_t before = 0; before < 20; ++before) {
    SCOPED_TRACE(before);
    const std::string head(before, 'a');
    const std::string tail(7, 'b');
    const Case cases[] = {
        {"its end", "\"", "", 0, 0},
        {"an escape", "\\n", "\n", 0, 0},
        {"an escaped quotation mark", "\\\"", "\"", 0, 0},
        {"two bytes of UTF-8", "\xC3\xA9", "\xC3\xA9", 0, 0},
        {"a control character", "\x01", "", before + 2, before + 1,
         "control character (\\u0000-\\u001F) found while parsing a string"},
        {"broken UTF-8", "\xFF", "", before + 10, before + 10, "invalid unicode code point"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const bool ends_at_middle = c.middle == "\"";
      // A quotation mark in the middle already ends the string, so nothing may follow it. For
      // broken UTF-8 the column is before + 10, the closing mark: one opening mark, the bytes
      // before, the bad byte, seven more and the closing mark. The bad byte is thus reported only
      // once the string has ended.
      const std::string text = "\"" + head + c.middle + (ends_at_middle ? "" : tail + "\"");
      const std::string expected = head + c.decoded + (ends_at_middle ? "" : tail);
      std::string read;
      std::string_view viewed;
      std::string_view skipped;
      Reader by_copy(text);
      Reader by_view(text);
      Reader by_skip(text);
      const bool copied = by_copy.read_string(read);
      const bool seen = by_view.read_string_view(viewed);
      const bool passed = by_skip.capture_value(skipped);
      if (c.error_column == 0) {
        ASSERT_TRUE(copied && seen && passed) << by_copy.error().text() << by_view.error().text();
        EXPECT_EQ(read, expected);
        // Compared before `finish` below, since the view may point into the reader and holds only
        // until its next call.
        EXPECT_EQ(viewed, expected);
        EXPECT_EQ(skipped, text);
        EXPECT_TRUE(by_copy.finish() && by_view.finish() && by_skip.finish());
      } else {
        const std::string at = std::string(c.error) + " at line 1 column ";
        EXPECT_EQ(by_copy.error().text(), at + std::to_string(c.error_column));
        EXPECT_EQ(by_view.error().text(), at + std::to_string(c.error_column));
        EXPECT_EQ(by_skip.error().text(), at + std::to_string(c.skip_error_column));
      }
    }
    const std::string cut = "\"" + head;
    Reader unterminated(cut);
    std::string_view viewed;
    EXPECT_FALSE(unterminated.read_string_view(viewed));
    EXPECT_EQ(unterminated.error().text(), "EOF while parsing a string at line 1 column " + std::to_string(before + 1));
  }
}

TEST(JsonReader, TellsTextThatEndsTooEarlyFromBrokenText) {
  for (const char* early : {"", "{\"status\":\"pronta\"", "[1,", "\"abc", "{\"a\""}) {
    SCOPED_TRACE(early);
    EXPECT_EQ(parse(early).error().tipo, Erro::Tipo::cortado);
  }
  for (const char* broken : {"{} x", "\xEF\xBB\xBF{}", "[1,]"}) {
    SCOPED_TRACE(broken);
    EXPECT_EQ(parse(broken).error().tipo, Erro::Tipo::outro);
  }
  // Deep nesting is its own kind, so a caller can fall back to a reader
  // without the limit; one that ends early inside the limit is still cut.
  EXPECT_EQ(parse(std::string(200, '[')).error().tipo, Erro::Tipo::fundo_demais);
  // Twenty open arrays stay under the limit, so the reader reaches the end of the text; with 200
  // it stops at the 128th.
  EXPECT_EQ(parse(std::string(20, '[')).error().tipo, Erro::Tipo::cortado);
}

}  // namespace
}  // namespace morvik::json
