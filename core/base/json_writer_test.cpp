/*
 * Compares the JSON text written for numbers, strings, untyped values and records with the exact
 * expected bytes. The tests start with the number and string appenders, go on to whole documents
 * through `to_text` and `to_pretty_text` and to records described by a `Record` specialization,
 * and end with writes that must fail. Several also read the text back with `from_text`, so the
 * written form has to keep the value as well as the look.
 */
#include "core/base/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/json_number.hpp"

namespace morvik::json {
namespace {

struct F64Case {
  double value;
  const char* text;
};

// The cases pin where plain notation gives way to an exponent: 1e15 is still written out and 1e16
// is not, 0.00001 is plain and 1e-6 is not. A whole number keeps its ".0", which tells it from an
// integer when read again.
TEST(JsonNumber, DoublesUseShortestDigitsAndTheNotationRules) {
  const F64Case cases[] = {
      {2.0, "2.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1e16, "1e+16"},
      {1e-6, "1e-6"},
      {0.00001, "0.00001"},
      {123.45, "123.45"},
      {1000.0, "1000.0"},
      {1e15, "1000000000000000.0"},
      {1.5e13, "15000000000000.0"},
      {2.5e-7, "2.5e-7"},
      {-1.5, "-1.5"},
      {1.0 / 3, "0.3333333333333333"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    append_f64(out, c.value);
    EXPECT_EQ(out, c.text);
    // The non-finite cases are written as null, which holds no number to read back. For the others
    // the shortest digits must give exactly the same double.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(from_text<double>(out).value(), c.value);
    }
  }
}

struct F32Case {
  float value;
  const char* text;
};

// The float limits differ from the double ones: 1e12 is plain and 1e13 is not, 0.000001 is plain
// and 1e-7 is not. A third takes 8 digits here against 16 as a double; widening the float first
// would print digits it does not hold.
TEST(JsonNumber, FloatsUseTheirOwnDigitsAndPlainRange) {
  const F32Case cases[] = {
      {0.1f, "0.1"},    {1.0f / 3, "0.33333334"}, {1.0f, "1.0"},
      {0.5f, "0.5"},    {12.5f, "12.5"},          {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"}, {1.5e13f, "1.5e+13"},     {0.000001f, "0.000001"},
      {1e-7f, "1e-7"},  {-0.0f, "-0.0"},          {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    append_f32(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

// The strings with a NUL or several controls are built with an explicit length, since a plain
// literal would end at the NUL. 0x7f is not below 0x20 and so stays as it is.
TEST(JsonWriter, EscapesOnlyQuotesBackslashesAndControls) {
  const struct {
    std::string text;
    const char* literal;
  } cases[] = {
      {"a\"b\\c\td\x1b", R"("a\"b\\c\td\u001b")"},
      {"/é ünï 日本", "\"/é ünï 日本\""},
      {std::string("\x01\x1f\x7f\b\f\n\r", 7), "\"\\u0001\\u001f\x7f\\b\\f\\n\\r\""},
      {std::string("\0", 1), R"("\u0000")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    std::string out;
    append_string_literal(out, c.text);
    EXPECT_EQ(out, c.literal);
    EXPECT_EQ(from_text<std::string>(out).value(), c.text);
  }
}

TEST(JsonWriter, PrettyAndCompactForms) {
  // The input has its keys out of order, and both forms must give them sorted.
  const auto value = nlohmann::json::parse(R"({"b":[1,[],{}],"a":{"x":null},"c":"t"})");
  EXPECT_EQ(to_text(value), R"({"a":{"x":null},"b":[1,[],{}],"c":"t"})");
  EXPECT_EQ(to_pretty_text(value),
            "{\n"
            "  \"a\": {\n"
            "    \"x\": null\n"
            "  },\n"
            "  \"b\": [\n"
            "    1,\n"
            "    [],\n"
            "    {}\n"
            "  ],\n"
            "  \"c\": \"t\"\n"
            "}");
  EXPECT_EQ(to_pretty_text(nlohmann::json::array()), "[]");
  EXPECT_EQ(to_pretty_text(nlohmann::json::object()), "{}");
}

// Keys sort by their bytes: "Alfa" comes before "alfa" because capitals have lower codes, and "é"
// comes last because its first byte is above "z". The unsigned case is the largest 64-bit value,
// which a signed path could not hold.
TEST(JsonWriter, UntypedValuesKeepKeyOrderAndNumberKinds) {
  nlohmann::json value;
  value["zeta"] = 1;
  value["Alfa"] = -2;
  value["alfa"] = std::uint64_t{18446744073709551615u};
  value["beta"] = 2.0;
  value["é"] = true;
  EXPECT_EQ(to_text(value), R"({"Alfa":-2,"alfa":18446744073709551615,"beta":2.0,"zeta":1,"é":true})");
  // A number's kind follows its spelling: 1e3 is a float and returns as 1000.0, while -0 is an
  // integer and loses its sign.
  EXPECT_EQ(to_text(parse("[1.0,1e3,-0,7]").value()), "[1.0,1000.0,0,7]");
}

// A record with one member for each way a field can be declared. `agent` and `note` are both
// optional, but only `agent` is left out when empty; `note` then shows as null.
struct Pane {
  std::string id;
  std::optional<AgentKind> agent;
  std::vector<std::string> tags;
  bool pinned = false;
  std::uint32_t count = 0;
  std::optional<std::string> note;
  double ratio = 0.5;
};

}  // namespace
}  // namespace morvik::json

// A specialization must stand in a namespace that encloses the template, which the unnamed one
// does not, so both namespaces are closed here and opened again below.
template <>
struct morvik::json::Record<morvik::json::Pane> {
  static constexpr std::string_view name = "Pane";
  static constexpr auto fields = std::tuple{
      required("id", &Pane::id),
      optional("agent", &Pane::agent).left_out_when_empty(),
      defaulted("tags", &Pane::tags).left_out_when_empty(),
      defaulted("pinned", &Pane::pinned).left_out_when_empty(),
      defaulted("count", &Pane::count).left_out_when_empty(),
      optional("note", &Pane::note),
      defaulted("ratio", &Pane::ratio),
  };
};

namespace morvik::json {
namespace {

// The bare pane shows which members vanish at their defaults; the full one shows that the rest
// follow the order of `fields`. Pane has no equality operator, so the round trip compares texts.
TEST(JsonWriter, RecordsInDeclarationOrderWithNullsOrLeftOutMembers) {
  Pane bare;
  bare.id = "p1";
  EXPECT_EQ(to_text(bare), R"({"id":"p1","note":null,"ratio":0.5})");
  Pane full{
      .id = "p2", .agent = AgentKind::opencode, .tags = {"a"}, .pinned = true, .count = 3, .note = "n", .ratio = 1};
  const std::string text = to_text(full);
  EXPECT_EQ(text, R"({"id":"p2","agent":"opencode","tags":["a"],"pinned":true,"count":3,"note":"n","ratio":1.0})");
  EXPECT_EQ(to_text(from_text<Pane>(text).value()), text);
}

struct Attachment {
  std::filesystem::path path;
};

}  // namespace
}  // namespace morvik::json

template <>
struct morvik::json::Record<morvik::json::Attachment> {
  static constexpr std::string_view name = "Attachment";
  static constexpr auto fields = std::tuple{required("path", &Attachment::path)};
};

namespace morvik::json {
namespace {

// One bad path in a list is enough: the valid "/ok" before it does not rescue a partial text, and
// the caller gets the error alone. The byte 0xff cannot occur in UTF-8.
TEST(JsonWriter, APathThatIsNotUtf8FailsTheWholeWrite) {
  const Resultado<std::string> good = to_text(Attachment{"/tmp/ção"});
  EXPECT_EQ(good.value(), R"({"path":"/tmp/ção"})");
  const Resultado<std::string> bad = to_text(std::vector<Attachment>{{"/ok"}, {"/tmp/\xff"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().texto, "path contains invalid UTF-8 characters");
}

// JSON holds no infinity and no NaN: the text gives null, which no reader of
// the number takes back, so the writer is marked failed. A finite number
// leaves it as it was.
TEST(JsonWriter, ANumberThatIsNotFiniteFailsTheWrite) {
  const struct {
    const char* name;
    std::function<void(Writer&)> write;
    bool fails;
  } cases[] = {
      {"finite double", [](Writer& w) { w.f64(1.5); }, false},
      {"largest double", [](Writer& w) { w.f64(std::numeric_limits<double>::max()); }, false},
      {"infinite double", [](Writer& w) { w.f64(std::numeric_limits<double>::infinity()); }, true},
      {"NaN double", [](Writer& w) { w.f64(std::nan("")); }, true},
      {"finite float", [](Writer& w) { w.f32(0.5f); }, false},
      {"infinite float", [](Writer& w) { w.f32(-std::numeric_limits<float>::infinity()); }, true},
      {"NaN float", [](Writer& w) { w.f32(std::numeric_limits<float>::quiet_NaN()); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Writer writer;
    // The array puts the number inside a container, and closing it afterwards shows that the
    // recorded failure outlasts later calls.
    writer.begin_array();
    c.write(writer);
    writer.end_array();
    EXPECT_EQ(writer.failed(), c.fails);
    if (c.fails) {
      EXPECT_EQ(writer.error(), tr("número não finito", "non-finite number"));
    }
  }
}

}  // namespace
}  // namespace morvik::json
