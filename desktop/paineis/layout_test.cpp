/*
 * Runs the layout commands on a project opened with a given tree and checks the answer against the
 * tree in memory and the one read back from the store. A table covers the changes to the tree;
 * separate tests cover refusals, the nesting limit and what a pane loses when it is closed or
 * given another agent. LayoutWorld opens the project and reads both copies, and Teardown adds a
 * pane with a terminal, saved output and a session for the commands to remove.
 */
#include "desktop/paineis/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/store/layout_json.hpp"
#include "desktop/paineis/test_paineis.hpp"
#include "tests/support/language.hpp"

namespace morvik::paineis {
namespace {

using store::Dir;
using store::Node;

Node pane(std::string id) { return Node{store::Pane{std::move(id), std::nullopt}}; }
// The default ratio is the half a new split gets, so most expected trees need not name it.
Node split(Node a, Node b, float ratio = 0.5f) {
  return Node{store::Split(Dir::row, ratio, std::move(a), std::move(b))};
}
Node blocks(std::vector<Node> items) { return Node{store::Blocos{std::move(items)}}; }

std::string text_of(const Node& tree) { return layout_text(tree).value(); }

struct LayoutWorld : test::PaneWorld {
  std::int64_t id = 0;
  explicit LayoutWorld(Node layout) { id = open_project(std::move(layout)); }
  // Returns a copy made while the temporary lock is still held.
  Node in_memory() { return estado::find_open_project(*st->workspace.lock(), id)->layout; }
  Node stored() { return st->store.lock()->load_layout(id).value().value(); }
};

TEST(LayoutCommands, ChangeTheTreeKeepItInMemoryAndStoreIt) {
  struct Case {
    const char* name;
    Node start;
    std::function<Resultado<Node>(estado::AppState&)> run;
    std::function<bool(const Node&)> expected;
  };
  // The last row's path {1} goes one step below the root, where both children are panes, so 0.3
  // finds no split to land on.
  const Case cases[] = {
      {"closing one side of a split leaves the other in its place", split(pane("a"), pane("b")),
       [](estado::AppState& st) { return layout_close(st, "a"); }, [](const Node& n) { return n == pane("b"); }},
      {"closing one of three blocks keeps two", blocks({pane("a"), pane("b"), pane("c")}),
       [](estado::AppState& st) { return layout_close(st, "b"); },
       [](const Node& n) {
         return n == blocks({pane("a"), pane("c")});
       }},
      {"closing the only pane leaves one fresh pane", pane("a"),
       [](estado::AppState& st) { return layout_close(st, "a"); },
       [](const Node& n) {
         // The new id cannot be predicted, so only its length and its difference from the old one
         // are checked.
         const auto* p = std::get_if<store::Pane>(&n.value);
         return p && p->id != "a" && p->id.size() == 36 && !p->agent;
       }},
      {"a split puts a new pane second at half", pane("a"),
       [](estado::AppState& st) { return layout_split(st, "a", Dir::column); },
       [](const Node& n) {
         const auto* s = std::get_if<store::Split>(&n.value);
         // The exact comparison works because 0.5 has an exact float form.
         return s && s->dir == Dir::column && s->ratio == 0.5f && *s->a == pane("a") &&
                std::get<store::Pane>(s->b->value).id.size() == 36;
       }},
      {"a new block wraps a root that is no block list", pane("a"),
       [](estado::AppState& st) { return layout_novo_bloco(st, "a"); },
       [](const Node& n) {
         const auto* b = std::get_if<store::Blocos>(&n.value);
         return b && b->itens.size() == 2 && b->itens[0] == pane("a");
       }},
      {"a ratio above the range is held at 0.9", split(pane("a"), pane("b")),
       [](estado::AppState& st) { return layout_set_ratio(st, {}, 2.0f); },
       [](const Node& n) { return n == split(pane("a"), pane("b"), 0.9f); }},
      {"a ratio below the range is held at 0.1", split(pane("a"), pane("b")),
       [](estado::AppState& st) { return layout_set_ratio(st, {}, 0.0f); },
       [](const Node& n) { return n == split(pane("a"), pane("b"), 0.1f); }},
      {"a path that ends on a pane changes nothing and still answers", split(pane("a"), pane("b")),
       [](estado::AppState& st) { return layout_set_ratio(st, {1}, 0.3f); },
       [](const Node& n) { return n == split(pane("a"), pane("b")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own world, so no row sees a tree changed by another.
    LayoutWorld w(c.start);
    auto answer = c.run(*w.st);
    ASSERT_TRUE(answer) << answer.error().texto;
    EXPECT_TRUE(c.expected(*answer)) << text_of(*answer);
    EXPECT_EQ(w.in_memory(), *answer);
    EXPECT_EQ(w.stored(), *answer);
  }
}

TEST(LayoutCommands, RefuseWhatNoOpenProjectHolds) {
  // False selects Portuguese, the language of the messages expected below.
  morvik::test::LanguageGuard pt(false);
  LayoutWorld w(pane("a"));
  EXPECT_EQ(layout_split(*w.st, "x", Dir::row).error().texto, "painel não pertence a nenhum projeto aberto");
  EXPECT_EQ(layout_close(*w.st, "x").error().texto, "painel não pertence a nenhum projeto aberto");
  EXPECT_EQ(pane_set_agent(*w.st, w.ui, "x", AgentKind::codex).error().texto,
            "painel não pertence a nenhum projeto aberto");
  // The project stays open and only the choice of active one is cleared, so the refusal comes from
  // that alone.
  w.st->workspace.lock()->active.reset();
  EXPECT_EQ(layout_set_ratio(*w.st, {}, 0.5f).error().texto, "nenhum projeto aberto");
  EXPECT_EQ(w.in_memory(), pane("a"));
}

// Splitting the newest pane again and again: each split nests one level more.
std::string deepest_pane(const Node& tree) {
  // A split puts its new pane on the b side, so following b ends on the newest pane.
  const Node* node = &tree;
  while (const auto* s = std::get_if<store::Split>(&node->value)) node = s->b.get();
  return std::get<store::Pane>(node->value).id;
}

TEST(LayoutCommands, RefuseToNestPastWhatTheReaderTakesAndEveryStoredTreeReadsBack) {
  morvik::test::LanguageGuard pt(false);
  LayoutWorld w(pane("a"));
  Node tree = pane("a");
  int splits = 0;
  while (true) {
    auto answer = layout_split(*w.st, deepest_pane(tree), Dir::row);
    if (!answer) {
      EXPECT_EQ(answer.error().texto, "o layout não pode ter mais níveis");
      break;
    }
    tree = std::move(*answer);
    // Bounds the loop, so that a missing limit fails the test instead of running on.
    ASSERT_LE(++splits, 200) << "never refused";
  }
  // Only accepted splits are counted: 126 fit and the 127th was refused.
  EXPECT_EQ(splits, 126);
  EXPECT_EQ(store::node_json_depth(tree), store::kNodeJsonDepthLimit);
  // The refused split must have left both copies at the last accepted tree.
  EXPECT_EQ(w.in_memory(), tree);
  EXPECT_EQ(w.stored(), tree);
  // A new block would wrap the whole tree two levels deeper.
  EXPECT_FALSE(layout_novo_bloco(*w.st, "a"));
  EXPECT_EQ(w.in_memory(), tree);
  // What the strict reader takes is what the store reads back.
  EXPECT_TRUE(store::read_node_json(text_of(tree)));
}

TEST(LayoutCommands, ALayoutSavedTooDeepStillChangesInEveryWayThatDoesNotDeepenIt) {
  Node deep = pane("p0");
  // Each turn wraps the tree as the first child, so p0 ends at the bottom of 200 splits and p200
  // right under the root.
  for (int i = 1; i <= 200; ++i) deep = split(std::move(deep), pane("p" + std::to_string(i)));
  ASSERT_FALSE(store::read_node_json(text_of(deep)));
  LayoutWorld w(deep);
  // The store reads back a tree that the strict reader above refuses, so such a project can still
  // be opened and changed.
  EXPECT_EQ(w.stored(), deep);
  // Removes the root split and leaves 199 nested ones: still past the limit, but shallower than
  // before, so it is allowed.
  auto closed = layout_close(*w.st, "p200");
  ASSERT_TRUE(closed) << closed.error().texto;
  EXPECT_EQ(w.stored(), *closed);
  // Splitting a pane near the root keeps the deepest point where it was.
  auto split_near_root = layout_split(*w.st, "p199", Dir::column);
  ASSERT_TRUE(split_near_root) << split_near_root.error().texto;
  // p0 is at the deepest point, so splitting it would deepen a tree already past the limit.
  EXPECT_FALSE(layout_split(*w.st, "p0", Dir::column));
  EXPECT_EQ(w.stored(), *split_near_root);
}

// What a pane loses when it is closed or gets another agent.
struct Teardown : LayoutWorld {
  Teardown() : LayoutWorld(split(pane("a"), pane("b"))) {
    {
      // The inner scope releases the store before the terminal and the tracker are set up.
      auto store = st->store.lock();
      EXPECT_TRUE(store->save_scrollback("a", "old output"));
      EXPECT_TRUE(store->save_scrollback_size("a", 80, 24));
      EXPECT_TRUE(store->set_pane_session("a", "claude", "S"));
    }
    // cat waits for input, so the terminal stays alive until something ends it.
    EXPECT_TRUE(run_in("a", {"cat"}));
    st->trackers.insert_tracker("a");
    (*st->pending_sessions.lock())["a"] = {"/p", AgentKind::codex, 1};
  }
  // Holds what goes in both cases; browser files are left out because only closing removes them.
  void expect_gone() {
    EXPECT_FALSE(st->pty.terminal_exists("a"));
    EXPECT_FALSE(st->trackers.tracker_state("a"));
    EXPECT_FALSE(st->pending_sessions.lock()->contains("a"));
    auto store = st->store.lock();
    EXPECT_EQ(store->load_scrollback("a").value(), std::nullopt);
    // tear_down_pane has no separate call for the size, so it must go together with the saved
    // output.
    EXPECT_EQ(store->load_scrollback_size("a").value(), std::nullopt);
    EXPECT_EQ(store->get_pane_session("a").value(), std::nullopt);
  }
};

TEST(LayoutCommands, ClosingAPaneEndsItsTerminalAndForgetsItsHistoryAndSession) {
  Teardown w;
  // The pane's browser leaves traces in two places, the project folder and the data folder, and
  // closing must clear both.
  const auto profile = w.folder() / ".morvik/browser/a-devtools";
  std::filesystem::create_directories(profile);
  morvik::test::write_file(w.data / "sessions/a.navegador.json", "{}");
  ASSERT_TRUE(layout_close(*w.st, "a"));
  w.expect_gone();
  EXPECT_FALSE(std::filesystem::exists(profile));
  EXPECT_FALSE(std::filesystem::exists(w.data / "sessions/a.navegador.json"));
  // Closing sends the UI no agent state, unlike a change of agent.
  EXPECT_TRUE(w.ui.states("a").empty());
}

TEST(LayoutCommands, AClosedPaneLosesItsTerminalEvenWhenTheLayoutCannotBeSaved) {
  Teardown w;
  // A ratio the layout text cannot hold makes the save fail.
  estado::find_open_project(*w.st->workspace.lock(), w.id)->layout =
      split(split(pane("a"), pane("b")), pane("c"), std::numeric_limits<float>::quiet_NaN());
  const auto answer = layout_close(*w.st, "a");
  ASSERT_FALSE(answer);
  EXPECT_FALSE(answer.error().texto.empty());
  w.expect_gone();
  const auto kept = w.in_memory();
  // The inner split of a and b has collapsed into b although the save failed. Only this side is
  // compared, because NaN does not equal itself and a comparison that takes in the ratio could not
  // match.
  EXPECT_EQ(*std::get<store::Split>(kept.value).a, pane("b"));
}

TEST(LayoutCommands, AnotherAgentEndsThePaneAndTellsTheUiItHasNoAgentState) {
  Teardown w;
  const auto answer = pane_set_agent(*w.st, w.ui, "a", AgentKind::codex);
  ASSERT_TRUE(answer) << answer.error().texto;
  EXPECT_EQ(*std::get<store::Split>(answer->value).a, (Node{store::Pane{"a", AgentKind::codex}}));
  w.expect_gone();
  // Exactly one message, sent although the pane now has an agent: the new one has no state yet.
  EXPECT_EQ(w.ui.states("a"), std::vector<std::string>{"null"});

  // This time the terminal, output and session are already gone, and the teardown must still
  // succeed.
  const auto cleared = pane_set_agent(*w.st, w.ui, "a", std::nullopt);
  ASSERT_TRUE(cleared);
  // A pane without an agent has no agent key in the text, rather than a null one.
  EXPECT_EQ(text_of(*cleared),
            R"({"type":"split","dir":"row","ratio":0.5,"a":{"type":"pane","id":"a"},"b":{"type":"pane","id":"b"}})");
}

}  // namespace
}  // namespace morvik::paineis
