/*
 * Checks the OpenCode reader against a real database file that each test fills through its own
 * connection while the reader opens a second one. Most tests go through the whole path, from the
 * query to the finished records. The last one hands its own statements to the row reader, to reach
 * bad rows that the real query filters out.
 */
#include "core/usage/leitor_opencode.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/usage/opencode_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::usage {
namespace {

// Member order matters: the folder must exist before the path is built from it, and the path
// before the database is opened there.
class LerTokensOpencode : public ::testing::Test {
 protected:
  morvik::test::TempDir dir_;
  std::filesystem::path file_ = dir_ / "opencode.db";
  test::OpencodeDb db_{file_};
};

// Message b names a session that was never added, so it is kept with an empty cwd, while u is
// dropped for its role.
TEST_F(LerTokensOpencode, ReadsAssistantMessagesWithTheirSessionFolder) {
  db_.session("s1", "/w/p");
  db_.message("a", "s1", test::OpencodeDb::assistant(1000, 10, R"(,"cost":0.25)"));
  db_.message("b", "gone", test::OpencodeDb::assistant(2000, 1, R"(,"cost":2)"));
  db_.message("u", "s1", R"({"role":"user","time":{"created":3000}})");
  auto rows = ler_tokens_opencode(file_, 0);
  ASSERT_TRUE(rows) << rows.error().texto;
  ASSERT_EQ(rows->size(), 2u);
  const store::UsoTokenRow a{"opencode:a", "opencode", "opencode", "m", "/w/p", 1000, 10, 3, 2, 1, 0.25};
  EXPECT_EQ((*rows)[0], a);
  EXPECT_EQ((*rows)[1].cwd, "");
  EXPECT_EQ((*rows)[1].custo_informado, 2.0);
}

// The text "0.3" counts as no cost, since it is not converted to a number.
TEST_F(LerTokensOpencode, ReportsOnlyPositiveNumericCosts) {
  struct Case {
    const char* name;
    const char* cost;
    std::optional<double> expected;
  };
  const Case cases[] = {{"zero", R"(,"cost":0)", std::nullopt},
                        {"negative", R"(,"cost":-1.5)", std::nullopt},
                        {"text", R"(,"cost":"0.3")", std::nullopt},
                        {"absent", "", std::nullopt},
                        {"fraction", R"(,"cost":0.5)", 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The id is the same in every case, and the single row expected below relies on the new
    // message replacing the last.
    db_.message("x", "s", test::OpencodeDb::assistant(1000, 1, c.cost));
    auto rows = ler_tokens_opencode(file_, 0);
    ASSERT_TRUE(rows) << rows.error().texto;
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].custo_informado, c.expected);
  }
}

// With since at 6,400,000, the message created at that very millisecond is left out and the one a
// millisecond later is read. The NULL and blob rows must be stopped by the query, as either would
// fail the whole read in text_column.
TEST_F(LerTokensOpencode, SelectsByCreationTimeAndSkipsRowsThatAreNotJson) {
  db_.message("old", "s", test::OpencodeDb::assistant(6'400'000, 1));
  db_.message("new", "s", test::OpencodeDb::assistant(6'400'001, 1));
  db_.message("broken", "s", R"({"role":"assistant", oops)");
  db_.message("null", "s", std::nullopt);
  db_.exec("INSERT INTO message (id, session_id, data) VALUES ('blob', 's', x'00ff')");
  auto rows = ler_tokens_opencode(file_, 6'400'000);
  ASSERT_TRUE(rows) << rows.error().texto;
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].chave, "opencode:new");
}

TEST_F(LerTokensOpencode, FailsOnAMissingFileOrTable) {
  EXPECT_FALSE(ler_tokens_opencode(dir_ / "absent.db", 0));
  // The failed open must not have created the file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent.db"));
  db_.exec("DROP TABLE session");
  auto rows = ler_tokens_opencode(file_, 0);
  ASSERT_FALSE(rows);
  // Preparing the query fails on the dropped table, and SQLite's message names it.
  EXPECT_NE(rows.error().texto.find("session"), std::string::npos) << rows.error().texto;
}

TEST_F(LerTokensOpencode, RowReadingFailsWholeOnOneBadRow) {
  db_.session("s", std::nullopt);
  db_.message("a", "s", "{}");
  db_.message("b", "s", std::nullopt);
  const auto read_with = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_.connection(), sql, -1, &stmt, nullptr), SQLITE_OK);
    auto rows = ler_linhas_opencode(stmt);
    sqlite3_finalize(stmt);
    return rows;
  };
  // Row a is readable, but the NULL data of b discards it too.
  EXPECT_FALSE(read_with("SELECT m.id, m.data, s.directory FROM message m LEFT JOIN session s ON s.id = m.session_id"));
  auto good = read_with(
      "SELECT m.id, m.data, s.directory FROM message m LEFT JOIN session s ON s.id = m.session_id "
      "WHERE m.data IS NOT NULL");
  ASSERT_TRUE(good) << good.error().texto;
  // The row reader does not parse data, so "{}" comes back as it is, and the session's NULL
  // directory as none.
  EXPECT_EQ(*good, (std::vector<LinhaMensagemOpencode>{{"a", "{}", std::nullopt}}));
  auto none = read_with("SELECT id, data, NULL FROM message WHERE 0");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // The WHERE removes b, so the failure can only come from the integer 5 in the directory column.
  EXPECT_FALSE(read_with("SELECT id, data, 5 FROM message WHERE data IS NOT NULL"));
}

}  // namespace
}  // namespace morvik::usage
