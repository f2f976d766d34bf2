/*
 * Checks the layout text from both sides: trees built by small helpers are written, compared with
 * the expected JSON and read back to an equal tree, while hand-written texts show which other
 * spellings the reader takes and how it words its refusals. The cases sit in tables, and each loop
 * sets a SCOPED_TRACE so that a failure tells which row it came from. The tables of output and of
 * refusals compare whole strings, so one changed byte or word fails even where the tree itself is
 * right.
 */
#include "core/store/layout_json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvik::store {
namespace {

Node pane(std::string id, std::optional<AgentKind> agent = std::nullopt) { return Node{Pane{std::move(id), agent}}; }
// Children come in by value and are moved on, so nested calls build a deep tree without cloning
// subtrees; the `Split` constructor then gives each child its own allocation.
Node split(Dir dir, float ratio, Node a, Node b) { return Node{Split(dir, ratio, std::move(a), std::move(b))}; }
Node blocos(std::vector<Node> itens) { return Node{Blocos{std::move(itens)}}; }

// EXPECT rather than ASSERT, because a fatal assertion returns void and does not compile in a
// function with a result. After a refusal the test is marked failed but goes on with whatever
// `out` holds.
std::string written(const Node& node) {
  std::string out;
  auto ok = write_node_json(node, out);
  EXPECT_TRUE(ok) << ok.error().texto;
  return out;
}

// In the escapes case the literal is split after \x01 because the next letter, e, is a hex digit
// and would otherwise be taken into the escape.
TEST(LayoutJson, WritesCompactMembersInOrder) {
  const struct {
    const char* name;
    Node node;
    std::string text;
  } cases[] = {
      {"pane without agent has two members", pane("p1"), R"({"type":"pane","id":"p1"})"},
      {"agent comes last", pane("p1", AgentKind::codex), R"({"type":"pane","id":"p1","agent":"codex"})"},
      {"split", split(Dir::column, 0.1f, pane("a"), pane("b", AgentKind::opencode)),
       R"({"type":"split","dir":"column","ratio":0.1,"a":{"type":"pane","id":"a"},"b":{"type":"pane","id":"b","agent":"opencode"}})"},
      {"empty blocos", blocos({}), R"({"type":"blocos","itens":[]})"},
      {"blocos in order", blocos({pane("x"), blocos({})}),
       R"({"type":"blocos","itens":[{"type":"pane","id":"x"},{"type":"blocos","itens":[]}]})"},
      {"escapes only quotation mark, backslash and controls",
       pane("a\"b\\c\td\x01"
            "e\x1f/\x7f\xc3\xa9"),
       "{\"type\":\"pane\",\"id\":\"a\\\"b\\\\c\\td\\u0001e\\u001f/\x7f\xc3\xa9\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = written(c.node);
    EXPECT_EQ(text, c.text);
    // Reading the text back shows that both directions agree, for instance that a missing agent
    // member becomes an empty optional again.
    auto back = read_node_json(text);
    // Fatal, since the next line dereferences the result.
    ASSERT_TRUE(back) << back.error().texto;
    EXPECT_EQ(*back, c.node);
  }
}

// The digits are the fewest that still name the same float: a third is 0.33333334, where the same
// value printed as a double would need 0.3333333432674408. Whole values keep a ".0", and the table
// pins where exponents begin: 1e-6 and 1e12 are written out, 1e-7 and 1.5e+13 are not.
TEST(LayoutJson, RatioIsTheShortestTextOfTheFloat) {
  const struct {
    float ratio;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},        {1.0f / 3, "0.33333334"}, {1.0f, "1.0"},
      {0.0f, "0.0"},        {-0.0f, "-0.0"},          {0.5f, "0.5"},
      {1e-6f, "0.000001"},  {1e-7f, "1e-7"},          {1e12f, "1000000000000.0"},
      {1.5e13f, "1.5e+13"}, {12.5f, "12.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Node node = split(Dir::row, c.ratio, pane("a"), pane("b"));
    const std::string text = written(node);
    // The trailing comma ends the number; without it "0.1" would also match a longer text such as
    // 0.10000000149.
    EXPECT_THAT(text, ::testing::HasSubstr(std::string("\"ratio\":") + c.text + ","));
    auto back = read_node_json(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<Split>(back->value).ratio, c.ratio);
    // -0.0f equals 0.0f, so the comparison above cannot notice a lost sign.
    EXPECT_EQ(std::signbit(std::get<Split>(back->value).ratio), std::signbit(c.ratio));
  }
}

TEST(LayoutJson, RefusesARatioThatCouldNotBeReadBack) {
  for (float ratio : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    std::string out;
    // The bad ratio sits one level down, so the refusal has to come up through the enclosing block
    // list.
    EXPECT_FALSE(write_node_json(blocos({split(Dir::row, ratio, pane("a"), pane("b"))}), out));
  }
}

// Index tags count pane 0, split 1, blocos 2, and they are taken for children only: the refusals
// below include an outermost {"type":1}. In the array form the tag comes first and the members
// follow in declaration order, where a pane's agent may be left out or null.
TEST(LayoutJson, ReadsEveryAcceptedSpelling) {
  const struct {
    const char* name;
    std::string text;
    Node node;
  } cases[] = {
      {"type last", R"({"id":"p","type":"pane"})", pane("p")},
      {"blanks everywhere", " \n{ \"type\" : \"pane\" ,\r\n\t\"id\" : \"p\" }\r\n\t ", pane("p")},
      {"agent null", R"({"type":"pane","id":"p","agent":null})", pane("p")},
      {"empty id", R"({"type":"pane","id":""})", pane("")},
      {"agent as a one-member map", R"({"type":"pane","id":"p","agent":{"claude":null}})",
       pane("p", AgentKind::claude)},
      {"agent map with an empty object", R"({"type":"pane","id":"p","agent":{"antigravity":{}}})",
       pane("p", AgentKind::antigravity)},
      {"unknown members skipped, also twice", R"({"x":[1,{"y":2}],"type":"pane","x":3,"id":"p","z":{"type":9}})",
       pane("p")},
      {"dir as a map and an integer ratio",
       R"({"type":"split","dir":{"column":null},"ratio":1,"a":{"type":"pane","id":"a"},"b":{"type":"pane","id":"b"}})",
       split(Dir::column, 1.0f, pane("a"), pane("b"))},
      {"children tagged by index",
       R"({"type":"blocos","itens":[{"type":0,"id":"a"},{"type":1,"dir":"row","ratio":0.5,"a":{"type":2,"itens":[]},"b":{"id":"b","type":"pane"}}]})",
       blocos({pane("a"), split(Dir::row, 0.5f, blocos({}), pane("b"))})},
      {"array form", R"(["split","row",0.25,["pane","a"],["pane","b","codex"]])",
       split(Dir::row, 0.25f, pane("a"), pane("b", AgentKind::codex))},
      {"array form of a child with an index tag", R"(["blocos",[[0,"a",null]]])", blocos({pane("a")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = read_node_json(c.text);
    ASSERT_TRUE(node) << node.error().texto;
    EXPECT_EQ(*node, c.node);
  }
  // -1e39 is beyond the range of a float, and the reader turns it into minus infinity instead of
  // refusing it. Such a tree can be read but not written again.
  auto huge = read_node_json(R"({"type":"split","dir":"row","ratio":-1e39,"a":["pane","a"],"b":["pane","b"]})");
  ASSERT_TRUE(huge);
  EXPECT_EQ(std::get<Split>(huge->value).ratio, -std::numeric_limits<float>::infinity());
}

// Each level opens two containers, the object and its list, and the pane at the bottom adds one
// more, so the depth is 2 * levels, plus 1 with a pane.
std::string nested_blocos(int levels, bool pane_at_bottom) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"type":"blocos","itens":[)";
  if (pane_at_bottom) text += R"({"type":"pane","id":"p"})";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

TEST(LayoutJson, RefusalsAndTheirTexts) {
  // Opens a split and stops where the value of `a` is due; `pane_b` completes it. A faulty text
  // put between the two is met as a child, and its message then has no position, while the same
  // `type` fault in the outermost object has one.
  const std::string child = R"({"type":"split","dir":"row","ratio":0.5,"a":)";
  const std::string pane_b = R"(,"b":{"type":"pane","id":"b"}})";
  const struct {
    std::string text;
    // Columns count from 1 and name the last character read: {"id":"p"} is 10 characters long and
    // its missing `type` is reported at column 10. Lengths in the array messages leave out the
    // tag, so ["split","row",0.5] is reported as length 2.
    std::string message;
  } cases[] = {
      {R"({"id":"p"})", "missing field `type` at line 1 column 10"},
      {child + R"({"id":"x"})" + pane_b, "missing field `type`"},
      {R"({"type":"split","dir":"row","a":{"type":"pane","id":"a"}})", "missing field `ratio`"},
      {R"({"type":"pane"})", "missing field `id`"},
      {R"({"type":"blocos"})", "missing field `itens`"},
      {R"({"type":"split","dir":"row","dir":"column"})", "duplicate field `dir`"},
      {R"({"type":"pane","type":"pane","id":"p"})", "duplicate field `type` at line 1 column 21"},
      {child + R"({"type":"pane","type":"pane","id":"a"})" + pane_b, "duplicate field `type`"},
      {R"({"type":"Pane","id":"p"})",
       "unknown variant `Pane`, expected one of `pane`, `split`, `blocos` at line 1 column 14"},
      {R"({"type":1,"dir":"row"})", "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
      {child + R"({"type":3})" + pane_b, "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {child + R"({"type":-1})" + pane_b, "invalid type: integer `-1`, expected variant identifier"},
      {child + R"({"type":true})" + pane_b, "invalid type: boolean `true`, expected variant identifier"},
      {R"({"type":"pane","id":"p","agent":"gpt"})",
       "unknown variant `gpt`, expected one of `claude`, `codex`, `antigravity`, `opencode`"},
      {R"({"type":"split","dir":"diagonal"})", "unknown variant `diagonal`, expected `row` or `column`"},
      {R"({"type":"pane","id":"p","agent":{}})", "invalid value: map, expected map with a single key"},
      {R"({"type":"pane","id":"p","agent":{"claude":null,"codex":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"type":"pane","id":"p","agent":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"type":"pane","id":5})", "invalid type: integer `5`, expected a string"},
      {R"({"type":"blocos","itens":{}})", "invalid type: map, expected a sequence"},
      {R"({"type":"split","dir":"row","ratio":null})", "invalid type: null, expected f32"},
      {R"({"type":"split","dir":"row","ratio":"0.5"})", "invalid type: string \"0.5\", expected f32"},
      {R"({"type":"blocos","itens":["x"]})", "invalid type: string \"x\", expected internally tagged enum Node"},
      {"5", "invalid type: integer `5`, expected internally tagged enum Node at line 1 column 1"},
      {R"({"type":"pane","id":"p"} x)", "trailing characters at line 1 column 26"},
      {R"({"type":"pane","id":"p"}{})", "trailing characters at line 1 column 25"},
      {"[]", "missing field `type` at line 1 column 2"},
      {R"(["pane"])", "invalid length 0, expected struct variant Node::Pane with 2 elements"},
      {R"(["split","row",0.5])", "invalid length 2, expected struct variant Node::Split with 4 elements"},
      {R"(["blocos"])", "invalid length 0, expected struct variant Node::Blocos with 1 element"},
      {R"(["pane","p","codex",1])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["blocos",[],1])", "invalid length 2, expected 1 element in sequence"},
      {nested_blocos(64, false), "recursion limit exceeded at line 1 column 1664"},
  };
  for (const auto& c : cases) {
    // Cut short because the nested case is 1792 characters long.
    SCOPED_TRACE(c.text.substr(0, 80));
    auto node = read_node_json(c.text);
    ASSERT_FALSE(node);
    // Compares the full message, so an entry without a position also proves that none was added.
    EXPECT_EQ(node.error().texto, c.message);
  }
  // The deepest text that still reads: 63 levels open 126 containers and the pane makes 127, equal
  // to `kNodeJsonDepthLimit`. In the table above, 64 levels fail at the 128th opening, the last
  // bracket, at 64 * 26 = column 1664.
  EXPECT_TRUE(read_node_json(nested_blocos(63, true)));
  // The closing brace is missing. Here the test fixes only that a position is given, not the
  // wording or the column.
  auto cut = read_node_json(R"({"type":"pane","id":"p")");
  ASSERT_FALSE(cut);
  EXPECT_THAT(cut.error().texto, ::testing::HasSubstr(" at line 1 column "));
}

TEST(LayoutJson, ListColumns) {
  std::string out;
  write_integer_list_json({}, out);
  EXPECT_EQ(out, "[]");
  // Emptied between calls so that each expectation sees a single list.
  out.clear();
  // The smallest 64-bit value has no positive counterpart in its type, so a writer that negated it
  // before printing the digits would overflow.
  write_integer_list_json({-3, 12, std::numeric_limits<std::int64_t>::min()}, out);
  EXPECT_EQ(out, "[-3,12,-9223372036854775808]");
  out.clear();
  write_text_list_json({"a\"b", "é/ç", ""}, out);
  EXPECT_EQ(out, R"(["a\"b","é/ç",""])");
}

}  // namespace
}  // namespace morvik::store
