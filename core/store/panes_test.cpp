/*
 * Tests what the store keeps for panes: a layout tree per project, and raw output, its size, a
 * session and a request mark per pane. The tests write and read through store(), then use rows()
 * and sql() to look at the tables or to plant odd values directly. Most reads nest two answers:
 * the outer one tells whether the read failed, the inner optional whether anything was stored. An
 * unknown key is thus a success holding nothing, while the request mark reads as false.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "core/store/store_fixture.hpp"

namespace morvik::store {
namespace {

using ::testing::HasSubstr;

class PanesTest : public test::StoreFileTest {};

// Nests a split, a Blocos and panes with and without an agent in one tree. Each call builds a new
// one, so comparisons don't depend on the object that was saved.
Node sample_tree() {
  Node left{Pane{"p1", AgentKind::claude}};
  Node right{Blocos{{Node{Pane{"p2", std::nullopt}}, Node{Pane{"p3", AgentKind::opencode}}}}};
  return Node{Split(Dir::row, 0.6f, std::move(left), std::move(right))};
}

TEST_F(PanesTest, LayoutIsSavedWholeAndReadBack) {
  const auto project = store().upsert_project("/srv/app")->id;
  EXPECT_FALSE(store().load_layout(project)->has_value());
  // Saved first so that the next save has a row to replace; the count of 1 below rules out a
  // second row.
  ASSERT_TRUE(store().save_layout(project, Node{Pane{"solo", std::nullopt}}));
  ASSERT_TRUE(store().save_layout(project, sample_tree()));
  EXPECT_EQ(store().load_layout(project)->value(), sample_tree());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM layout"), std::vector<std::string>{"1"});

  // Line feed, carriage return, tab and space after the JSON must not fail the read.
  sql("UPDATE layout SET json = json || char(10, 13, 9, 32)");
  EXPECT_EQ(store().load_layout(project)->value(), sample_tree());
  // The object fills columns 1 to 24 and the blank is 25, so the stray x sits at column 26. The
  // failed read must leave the stored text as it was.
  sql("UPDATE layout SET json = '{\"type\":\"pane\",\"id\":\"p\"} x'");
  auto broken = store().load_layout(project);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().texto, "trailing characters at line 1 column 26");
  EXPECT_EQ(rows("SELECT json FROM layout"), std::vector<std::string>{"{\"type\":\"pane\",\"id\":\"p\"} x"});
}

// Layouts saved before splits were held to the reader's nesting limit.
TEST_F(PanesTest, LayoutsSavedDeeperThanTheReaderTakesReadBack) {
  const auto project = store().upsert_project("/srv/app")->id;
  Node tree{Pane{"p0", std::nullopt}};
  // Each turn puts the tree so far under a new split, which leaves p0 below 300 of them.
  for (int i = 1; i <= 300; ++i) {
    tree = Node{Split(Dir::column, 0.5f, std::move(tree), Node{Pane{"p" + std::to_string(i), std::nullopt}})};
  }
  ASSERT_TRUE(store().save_layout(project, tree));
  auto loaded = store().load_layout(project);
  ASSERT_TRUE(loaded) << loaded.error().texto;
  EXPECT_EQ(loaded->value(), tree);
}

TEST_F(PanesTest, LayoutSavesThatCannotHoldStoreNothing) {
  const auto project = store().upsert_project("/srv/app")->id;
  ASSERT_TRUE(store().save_layout(project, sample_tree()));
  auto unknown = store().save_layout(project + 100, sample_tree());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().texto, "FOREIGN KEY constraint failed");

  Node nan = sample_tree();
  // std::get throws on any other alternative; the root of sample_tree is a Split.
  std::get<Split>(nan.value).ratio = std::numeric_limits<float>::quiet_NaN();
  auto refused = store().save_layout(project, nan);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texto, "o layout tem uma proporção que não é um número finito");
  EXPECT_EQ(store().load_layout(project)->value(), sample_tree());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM layout"), std::vector<std::string>{"1"});
}

TEST_F(PanesTest, OutputIsKeptAsBytesAndAnEmptyOneIsNotNone) {
  EXPECT_FALSE(store().load_scrollback("p1")->has_value());
  // The explicit length keeps the zero byte, which would end a C string after 13 bytes: 1 for the
  // escape, 4 for [31m, 8 for the word, then the last two make 15.
  const std::string bytes("\x1b[31mvermelho\x00\xff", 15);
  ASSERT_TRUE(store().save_scrollback("p1", bytes));
  EXPECT_EQ(store().load_scrollback("p1")->value(), bytes);
  ASSERT_TRUE(store().save_scrollback("p1", ""));
  auto empty = store().load_scrollback("p1");
  // Checks both layers: the read worked, and the empty output counts as stored.
  ASSERT_TRUE(empty && empty->has_value());
  EXPECT_EQ(**empty, "");
  EXPECT_EQ(rows("SELECT typeof(bytes) FROM scrollback"), std::vector<std::string>{"blob"});
  sql("UPDATE scrollback SET bytes = 'texto'");
  auto text = store().load_scrollback("p1");
  ASSERT_FALSE(text);
  EXPECT_THAT(text.error().texto, HasSubstr("name: bytes"));
}

TEST_F(PanesTest, SizesOutsideSixteenBitsFailTheRead) {
  ASSERT_TRUE(store().save_scrollback_size("p", 65535, 0));
  EXPECT_EQ(store().load_scrollback_size("p")->value(), (ScrollbackSize{65535, 0}));
  EXPECT_FALSE(store().load_scrollback_size("other")->has_value());
  // The values are spliced in as SQL literals, so each one picks its own storage class. 65536 and
  // -1 lie one step outside the range.
  const struct {
    const char* cols;
    const char* rows;
    const char* message;
  } cases[] = {
      {"65536", "24", "integer 65536 out of range at index: 0, name: cols"},
      {"80", "-1", "integer -1 out of range at index: 1, name: rows"},
      {"80.5", "24", "invalid column type Real at index: 0, name: cols"},
      {"'80'", "24", "invalid column type Text at index: 0, name: cols"},
      {"80", "NULL", "invalid column type Null at index: 1, name: rows"},
  };
  // Columns without a declared type convert nothing, so '80' stays text and 80.5 stays real.
  sql("CREATE TABLE loose (pane, cols, rows)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The real table refuses NULL and converts '80' by its affinity, so the
    // odd values are put in place of it through a view of a looser table.
    sql(std::string("DELETE FROM loose; INSERT INTO loose VALUES ('p', ") + c.cols + ", " + c.rows + ")");
    sql("ALTER TABLE scrollback_size RENAME TO real_size; CREATE VIEW scrollback_size AS SELECT * FROM loose");
    auto size = store().load_scrollback_size("p");
    // Undone before the assertions, since a failing ASSERT leaves the test at once, and the next
    // case needs the real table under its own name to rename it again.
    sql("DROP VIEW scrollback_size; ALTER TABLE real_size RENAME TO scrollback_size");
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().texto, c.message);
  }
  sql("DROP TABLE loose");
}

TEST_F(PanesTest, DeletingOutputTakesItsSizeAlong) {
  ASSERT_TRUE(store().save_scrollback("a", "x"));
  ASSERT_TRUE(store().save_scrollback_size("a", 80, 24));
  ASSERT_TRUE(store().save_scrollback("b", "y"));
  ASSERT_TRUE(store().delete_scrollback("a"));
  ASSERT_TRUE(store().delete_scrollback("b"));  // output without a size
  // Deleting what was not stored is a success, not an error.
  ASSERT_TRUE(store().delete_scrollback("never"));
  EXPECT_TRUE(rows("SELECT * FROM scrollback").empty());
  EXPECT_TRUE(rows("SELECT * FROM scrollback_size").empty());
}

TEST_F(PanesTest, SessionsAreReplacedAndForgotten) {
  EXPECT_FALSE(store().get_pane_session("p")->has_value());
  ASSERT_TRUE(store().set_pane_session("p", "claude", "s1"));
  // Replaces the agent and the session id together; nothing of the first call may remain.
  ASSERT_TRUE(store().set_pane_session("p", "codex", "s2"));
  EXPECT_EQ(store().get_pane_session("p")->value(), (PaneSession{"codex", "s2"}));
  ASSERT_TRUE(store().delete_pane_session("p"));
  ASSERT_TRUE(store().delete_pane_session("p"));
  EXPECT_FALSE(store().get_pane_session("p")->has_value());
}

TEST_F(PanesTest, ARequestTakenIsKeptPerPaneUntilCleared) {
  EXPECT_FALSE(*store().pane_request_taken("p"));
  ASSERT_TRUE(store().set_pane_request_taken("p", true));
  // Setting the mark twice must succeed just like setting it once.
  ASSERT_TRUE(store().set_pane_request_taken("p", true));
  EXPECT_TRUE(*store().pane_request_taken("p"));
  EXPECT_FALSE(*store().pane_request_taken("q"));
  ASSERT_TRUE(store().set_pane_request_taken("p", false));
  EXPECT_FALSE(*store().pane_request_taken("p"));
}

}  // namespace
}  // namespace morvik::store
