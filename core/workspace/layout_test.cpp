/*
 * Checks the layout operations by comparing trees as JSON text. Each case reads a tree from text,
 * runs one operation and compares both its answer and the whole tree written back, so a change in
 * the wrong place shows up too. New panes get random ids, which are checked for their form and
 * then replaced by NEW to make the text predictable. Separate tests cover the exact ratio bounds,
 * fresh layouts and the search order.
 */
#include "core/workspace/layout.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "core/store/layout_json.hpp"

namespace morvik::workspace {
namespace {

// A text that cannot be read marks the test as failed and gives a default node, so the remaining
// cases still run.
Node tree(const std::string& text) {
  auto read = store::read_node_json(text);
  EXPECT_TRUE(read) << read.error().texto;
  return read ? std::move(*read) : Node{};
}

std::string text(const Node& node) {
  std::string out;
  EXPECT_TRUE(store::write_node_json(node, out));
  return out;
}

// The third group must start with 4, the version, and the fourth with 8, 9, a or b, the variant.
// regex_match needs the whole id to fit, so extra characters fail.
bool is_uuid_v4(const std::string& id) {
  static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(id, form);
}

// The tree's text with a new pane's id written as NEW.
std::string with_new(const Node& node, const std::string& new_id) {
  std::string out = text(node);
  if (const auto at = out.find(new_id); at != std::string::npos) out.replace(at, new_id.size(), "NEW");
  return out;
}

const std::string kPane = R"({"type":"pane","id":"p"})";
const std::string kCodexPane = R"({"type":"pane","id":"p","agent":"codex"})";
const std::string kSplit =
    R"({"type":"split","dir":"row","ratio":0.3,"a":{"type":"pane","id":"a"},"b":{"type":"pane","id":"b","agent":"claude"}})";
// Built from kSplit, so it has to be defined after it. The split is the second item, which is why
// the path {1} reaches it in the ratio cases.
const std::string kBlocos = R"({"type":"blocos","itens":[{"type":"pane","id":"x"},)" + kSplit + "]}";

// One row of the table: the operation changes the tree read from "before", and "after" is the full
// text expected from it.
struct OperationCase {
  const char* name;
  std::string before;
  std::function<std::string(Node&)> operation;  // the answer, with a new id written as NEW
  std::string answer;
  std::string after;
};

// Turns an unpredictable id into a fixed word, after checking that it is a version-4 UUID.
std::string new_id_answer(const std::optional<std::string>& id) {
  if (!id) return "none";
  EXPECT_TRUE(is_uuid_v4(*id)) << *id;
  return "NEW";
}

TEST(Layout, OperationsChangeOnlyWhatTheyName) {
  // Shared between the operations and the loop below: split and block store the new pane's id
  // here, and the loop uses it to find that id in the tree's text. The operations hold a reference
  // to it, so it must outlive the table.
  std::string last_new;
  auto split = [&](const char* id, Dir dir) {
    // The id and direction are copied, because the inner lambda runs after the outer call has
    // returned.
    return [&last_new, id, dir](Node& t) {
      auto made = split_pane(t, id, dir);
      last_new = made.value_or("");
      return new_id_answer(made);
    };
  };
  auto block = [&](Node& t) {
    last_new = add_block(t);
    return new_id_answer(last_new);
  };
  auto ratio = [](std::vector<std::uint8_t> path, float r) {
    return [path, r](Node& t) { return set_split_ratio(t, path, r) ? "true" : "false"; };
  };
  auto agent = [](const char* id, std::optional<AgentKind> kind) {
    return [id, kind](Node& t) { return set_pane_agent(t, id, kind) ? "true" : "false"; };
  };
  auto close = [](const char* id) {
    return [id](Node& t) {
      // close_pane consumes the tree, so its result has to be assigned back for the loop to see
      // it. It reports no id, hence the empty answer.
      t = close_pane(std::move(t), id);
      return "";
    };
  };
  const std::string split_of_codex =
      R"({"type":"split","dir":"column","ratio":0.5,"a":{"type":"pane","id":"p","agent":"codex"},"b":{"type":"pane","id":"NEW"}})";
  // The failing ratio paths stop for different reasons. On kSplit, {0, 0} reaches pane a and has a
  // step left over, while {1} ends on pane b. On kBlocos, {2} is past the two items and the empty
  // path stays on the list, which has no ratio.
  const OperationCase cases[] = {
      {"split keeps the old pane first, new pane has no agent", kCodexPane, split("p", Dir::column), "NEW",
       split_of_codex},
      {"split of an unknown id changes nothing", kSplit, split("zz", Dir::row), "none", kSplit},
      {"split of a repeated id takes the first in tree order",
       R"({"type":"blocos","itens":[{"type":"pane","id":"d"},{"type":"pane","id":"d","agent":"opencode"}]})",
       split("d", Dir::row), "NEW",
       R"({"type":"blocos","itens":[{"type":"split","dir":"row","ratio":0.5,"a":{"type":"pane","id":"d"},"b":{"type":"pane","id":"NEW"}},{"type":"pane","id":"d","agent":"opencode"}]})"},
      {"block beside a pane", kPane, block, "NEW",
       R"({"type":"blocos","itens":[{"type":"pane","id":"p"},{"type":"pane","id":"NEW"}]})"},
      {"block beside a split", kSplit, block, "NEW",
       R"({"type":"blocos","itens":[)" + kSplit + R"(,{"type":"pane","id":"NEW"}]})"},
      {"block appended to blocks", kBlocos, block, "NEW",
       R"({"type":"blocos","itens":[{"type":"pane","id":"x"},)" + kSplit + R"(,{"type":"pane","id":"NEW"}]})"},
      {"closing a leaves b in the split's place", kSplit, close("a"), "",
       R"({"type":"pane","id":"b","agent":"claude"})"},
      {"closing the last pane of a block unwraps the other", kBlocos, close("x"), "", kSplit},
      {"closing inside a kept split keeps its dir and ratio",
       R"({"type":"split","dir":"column","ratio":0.2,"a":{"type":"split","dir":"row","ratio":0.6,"a":{"type":"pane","id":"c"},"b":{"type":"pane","id":"d"}},"b":{"type":"pane","id":"e"}})",
       close("c"), "",
       R"({"type":"split","dir":"column","ratio":0.2,"a":{"type":"pane","id":"d"},"b":{"type":"pane","id":"e"}})"},
      {"closing removes every pane with the id",
       R"({"type":"split","dir":"row","ratio":0.25,"a":{"type":"pane","id":"d"},"b":{"type":"blocos","itens":[{"type":"pane","id":"d"},{"type":"pane","id":"e"}]}})",
       close("d"), "", R"({"type":"pane","id":"e"})"},
      {"closing an unknown id changes nothing", kBlocos, close("zz"), "", kBlocos},
      {"ratio above the range is lowered to 0.9", kSplit, ratio({}, 0.95f), "true",
       R"({"type":"split","dir":"row","ratio":0.9,"a":{"type":"pane","id":"a"},"b":{"type":"pane","id":"b","agent":"claude"}})"},
      {"ratio below the range is raised to 0.1", kBlocos, ratio({1}, 0.05f), "true",
       R"({"type":"blocos","itens":[{"type":"pane","id":"x"},{"type":"split","dir":"row","ratio":0.1,"a":{"type":"pane","id":"a"},"b":{"type":"pane","id":"b","agent":"claude"}}]})"},
      {"ratio within the range is kept", kSplit, ratio({}, 0.7f), "true",
       R"({"type":"split","dir":"row","ratio":0.7,"a":{"type":"pane","id":"a"},"b":{"type":"pane","id":"b","agent":"claude"}})"},
      {"path through a pane", kSplit, ratio({0, 0}, 0.4f), "false", kSplit},
      {"path ending on a pane", kSplit, ratio({1}, 0.4f), "false", kSplit},
      {"index beyond the blocks", kBlocos, ratio({2}, 0.4f), "false", kBlocos},
      {"empty path on blocks", kBlocos, ratio({}, 0.4f), "false", kBlocos},
      {"agent set on the first pane with the id", kSplit, agent("a", AgentKind::antigravity), "true",
       R"({"type":"split","dir":"row","ratio":0.3,"a":{"type":"pane","id":"a","agent":"antigravity"},"b":{"type":"pane","id":"b","agent":"claude"}})"},
      {"agent removed leaves no agent key", kCodexPane, agent("p", std::nullopt), "true", kPane},
      {"agent of an unknown pane", kSplit, agent("zz", AgentKind::codex), "false", kSplit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node t = tree(c.before);
    // Otherwise an id left from an earlier case would make this one look for a pane it did not
    // create.
    last_new.clear();
    // Has to run before the next check, since it both changes the tree and fills last_new.
    EXPECT_EQ(c.operation(t), c.answer);
    // An empty id must not reach with_new: an empty text is found at position 0, so NEW would be
    // put in front of the JSON.
    EXPECT_EQ(last_new.empty() ? text(t) : with_new(t, last_new), c.after);
  }
}

// Compares without tolerance: 0.95 must become exactly the float 0.9f and 0.0 exactly 0.1f, since
// a clamped ratio is the bound itself.
TEST(Layout, RatioIsTheFloatNearestTheBound) {
  Node t = tree(kSplit);
  ASSERT_TRUE(set_split_ratio(t, {}, 0.95f));
  EXPECT_EQ(std::get<Split>(t.value).ratio, 0.9f);
  ASSERT_TRUE(set_split_ratio(t, {}, 0.0f));
  EXPECT_EQ(std::get<Split>(t.value).ratio, 0.1f);
}

TEST(Layout, NewLayoutsAndClosingTheLastPaneGiveOneFreshPane) {
  const Node first = new_layout();
  const auto& pane = std::get<Pane>(first.value);
  EXPECT_TRUE(is_uuid_v4(pane.id)) << pane.id;
  EXPECT_FALSE(pane.agent);

  // The const tree is copied into the call, so the pane reference and its id stay usable for the
  // checks that follow.
  const Node after = close_pane(first, pane.id);
  const auto& fresh = std::get<Pane>(after.value);
  EXPECT_TRUE(is_uuid_v4(fresh.id));
  EXPECT_NE(fresh.id, pane.id);
  // The same removal gives nothing here; replacing an emptied tree with a new pane is what
  // close_pane adds.
  EXPECT_FALSE(remove_pane(first, pane.id));
}

TEST(Layout, IdsAndAgentsAreFoundInTreeOrder) {
  // The id p2 occurs twice, first with a null agent, which reads as none, and then with opencode.
  // The unknown key "x" on p3 does not stop the tree from being read.
  const Node t = tree(
      R"({"type":"split","dir":"column","ratio":0.5,)"
      R"("a":{"type":"blocos","itens":[{"type":"pane","id":"p1"},{"type":"pane","id":"p2","agent":null}]},)"
      R"("b":{"type":"split","dir":"row","ratio":0.5,"a":{"type":"pane","id":"p2","agent":"opencode"},"b":{"type":"pane","id":"p3","x":1}}})");
  // Both p2 panes are listed, in tree order and without merging.
  EXPECT_EQ(pane_ids(t), (std::vector<std::string>{"p1", "p2", "p2", "p3"}));
  EXPECT_EQ(pane_agent(t, "p2"), AgentKind::opencode) << "the first pane with the id that has an agent";
  EXPECT_EQ(pane_agent(t, "p1"), std::nullopt);
  EXPECT_EQ(pane_agent(t, "zz"), std::nullopt);
  // An unknown node type is refused by the reader rather than taken as a pane.
  EXPECT_FALSE(store::read_node_json(R"({"type":"painel","id":"p"})"));
}

}  // namespace
}  // namespace morvik::workspace
