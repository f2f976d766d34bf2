/*
 * Checks what opening a store does to project rows whose path carries the verbatim prefix: the
 * path is rewritten in its plain form, and two rows that then have the same path become one. Test
 * rows go in as raw SQL through a store that is already open, so nothing is merged until the file
 * is opened again. Queries then show the effect on the project and on the tables that hold its id.
 * The path function is first tested alone, and the last test makes a merge fail to show that the
 * old rows are kept.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/plataforma/caminhos.hpp"
#include "core/store/store_fixture.hpp"

namespace morvik::store {
namespace {

using ::testing::ElementsAreArray;

// A drive path just loses the prefix, while a UNC path gets its two leading backslashes back in
// place of the longer prefix. The limit is on the stripped form: "C:\" plus 256 letters is 259
// characters and is stripped, one more letter leaves the input as it was.
TEST(StripVerbatimPrefix, PlainFormsAndTheLengthLimit) {
  const std::string long_tail(255, 'x');
  const struct {
    std::string in, out;
  } cases[] = {
      {R"(\\?\C:\proj)", R"(C:\proj)"},
      {R"(\\?\UNC\host\share\proj)", R"(\\host\share\proj)"},
      {R"(C:\proj)", R"(C:\proj)"},
      {R"(\\host\share)", R"(\\host\share)"},
      {"", ""},
      // 259 characters after stripping is plain enough; 260 is not.
      {R"(\\?\C:\)" + std::string(256, 'x'), "C:\\" + std::string(256, 'x')},
      {R"(\\?\C:\)" + std::string(257, 'x'), R"(\\?\C:\)" + std::string(257, 'x')},
      // Characters, not bytes: 259 two-byte letters still fit.
      {R"(\\?\C:\)" +
           [] {
             // Built in a loop because the repeating string constructor takes a single char and
             // this letter is two bytes. The stripped path has 259 characters but 3 + 512 = 515
             // bytes, so a limit counted in bytes would wrongly keep the prefix.
             std::string s;
             for (int i = 0; i < 256; ++i) s += "é";
             return s;
           }(),
       "C:\\" +
           [] {
             std::string s;
             for (int i = 0; i < 256; ++i) s += "é";
             return s;
           }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 20));
    EXPECT_EQ(plataforma::strip_verbatim_prefix(c.in), c.out);
  }
}

struct Expect {
  std::string query;
  // Compared in order, with columns joined by "|", so a query that returns several rows needs an
  // ORDER BY.
  std::vector<std::string> rows;
};

struct MergeCase {
  const char* name;
  std::string setup;
  std::vector<Expect> expect;
};

class MergeTest : public test::StoreFileTest {};

// The smaller id survives, whichever row had the plain path. For ids 3 and 5 the result keeps the
// later `last_opened` (2) and takes the nickname of 5 because 3 has none; times of the same day
// are added, 10 + 5 = 15, and other days just move. A layout conflict goes to the row opened
// later, or to the smaller id on a tie, while a tab conflict keeps the surviving id's position
// whatever the opening times.
TEST_F(MergeTest, VerbatimPathsBecomePlainAndTwinsMerge) {
  // Its plain form would have 3 + 260 = 263 characters, past the limit, so the path must come
  // through unchanged.
  const std::string too_long = std::string(R"(\\?\C:\)") + std::string(260, 'y');
  const MergeCase cases[] = {
      {"no twin: only the path changes",
       R"(INSERT INTO project VALUES (4, 'proj', '\\?\C:\proj', 9, 'Meu');
          INSERT INTO layout VALUES (4, 'L4');
          INSERT INTO open_tab VALUES (4, 2);
          INSERT INTO mission (project_id, pedido, estado, agente_maestro, criada_em, aba_aberta)
            VALUES (4, 'p', 'executando', 'claude', 1, 1);)",
       {{"SELECT * FROM project", {R"(4|proj|C:\proj|9|Meu)"}},
        {"SELECT * FROM layout", {"4|L4"}},
        {"SELECT * FROM open_tab", {"4|2"}},
        {"SELECT project_id FROM mission", {"4"}}}},
      {"verbatim 3 and plain 5: 3 survives with the plain path",
       R"(INSERT INTO project VALUES (3, 'proj', '\\?\C:\proj', 1, NULL);
          INSERT INTO project VALUES (5, 'proj', 'C:\proj', 2, 'Apelido');
          INSERT INTO app_state VALUES ('active_project', '5');
          INSERT INTO mission (project_id, pedido, estado, agente_maestro, criada_em, aba_aberta)
            VALUES (5, 'p', 'executando', 'claude', 1, 1);
          INSERT INTO project_time VALUES (3, '2026-01-01', 10), (5, '2026-01-01', 5), (5, '2026-01-02', 7);)",
       {{"SELECT * FROM project", {R"(3|proj|C:\proj|2|Apelido)"}},
        {"SELECT value FROM app_state WHERE key = 'active_project'", {"3"}},
        {"SELECT project_id FROM mission", {"3"}},
        {"SELECT * FROM project_time ORDER BY project_id, dia", {"3|2026-01-01|15", "3|2026-01-02|7"}}}},
      {"plain 2 and verbatim 7: 2 survives and keeps its nickname",
       R"(INSERT INTO project VALUES (2, 'proj', 'C:\proj', 5, 'Dois');
          INSERT INTO project VALUES (7, 'proj', '\\?\C:\proj', 3, 'Sete');
          INSERT INTO app_state VALUES ('active_project', '2');)",
       {{"SELECT * FROM project", {R"(2|proj|C:\proj|5|Dois)"}},
        {"SELECT value FROM app_state WHERE key = 'active_project'", {"2"}}}},
      {"both have layouts, the larger id opened later: its layout wins",
       R"(INSERT INTO project VALUES (1, 'p', 'C:\p', 1, NULL), (2, 'p', '\\?\C:\p', 2, NULL);
          INSERT INTO layout VALUES (1, 'L1'), (2, 'L2');)",
       {{"SELECT * FROM layout", {"1|L2"}}, {"SELECT id, last_opened FROM project", {"1|2"}}}},
      {"both have layouts, the smaller id opened later: its layout stays",
       R"(INSERT INTO project VALUES (1, 'p', 'C:\p', 3, NULL), (2, 'p', '\\?\C:\p', 2, NULL);
          INSERT INTO layout VALUES (1, 'L1'), (2, 'L2');)",
       {{"SELECT * FROM layout", {"1|L1"}}}},
      {"both opened equally: the smaller id's layout stays",
       R"(INSERT INTO project VALUES (1, 'p', 'C:\p', 2, NULL), (2, 'p', '\\?\C:\p', 2, NULL);
          INSERT INTO layout VALUES (1, 'L1'), (2, 'L2');)",
       {{"SELECT * FROM layout", {"1|L1"}}}},
      {"only the removed id has a layout and a tab: both move",
       R"(INSERT INTO project VALUES (1, 'p', 'C:\p', 1, NULL), (2, 'p', '\\?\C:\p', 2, NULL);
          INSERT INTO layout VALUES (2, 'L2');
          INSERT INTO open_tab VALUES (2, 4);)",
       {{"SELECT * FROM layout", {"1|L2"}}, {"SELECT * FROM open_tab", {"1|4"}}}},
      {"both have tabs: the kept id keeps its own position",
       R"(INSERT INTO project VALUES (1, 'p', 'C:\p', 1, NULL), (2, 'p', '\\?\C:\p', 2, NULL);
          INSERT INTO open_tab VALUES (1, 0), (2, 1);)",
       {{"SELECT * FROM open_tab", {"1|0"}}}},
      {"UNC verbatim path",
       R"(INSERT INTO project VALUES (1, 'share', '\\?\UNC\host\share', 1, NULL);)",
       {{"SELECT path FROM project", {R"(\\host\share)"}}}},
      {"plain form of 260 characters stays verbatim",
       "INSERT INTO project VALUES (1, 'y', '" + too_long + "', 1, NULL);",
       {{"SELECT path FROM project", {too_long}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database file and reuse the same ids, so each starts from empty tables.
    // Projects are deleted last, after the rows that refer to them.
    sql("DELETE FROM layout; DELETE FROM open_tab; DELETE FROM mission; DELETE FROM project_time; "
        "DELETE FROM app_state; DELETE FROM project;");
    sql(c.setup);
    // Twice: the second open must find nothing left to do.
    for (int open = 0; open < 2; ++open) {
      reopen();
      for (const Expect& e : c.expect) EXPECT_THAT(rows(e.query), ElementsAreArray(e.rows)) << e.query;
    }
  }
}

// A failure inside one project's merge rolls that project back whole and
// stops the open; the next open tries again.
TEST_F(MergeTest, AFailedMergeLeavesBothRowsAsTheyWere) {
  // The trigger is stored in the database file and so is still there at the next open, where it
  // aborts the removal of the merged project row. The tab of project 2 is there to show whether a
  // move made before the failure is undone.
  sql(R"(INSERT INTO project VALUES (1, 'p', 'C:\p', 1, NULL), (2, 'p', '\\?\C:\p', 2, NULL);
         INSERT INTO open_tab VALUES (2, 0);
         CREATE TRIGGER refuse BEFORE DELETE ON project BEGIN SELECT RAISE(ABORT, 'refused by test'); END;)");
  // Lets go of the fixture's store first, then calls `open_store` directly, because here the open
  // is expected to fail and its error is examined.
  store_.reset();
  auto opened = open_store(file());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().texto, "refused by test");
  // A plain SQLite handle looks at the file as the failed open left it; going through `open_store`
  // would start the merge again.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &raw), SQLITE_OK);
  EXPECT_THAT(test::rows_of(raw, "SELECT id, path FROM project ORDER BY id"),
              ElementsAreArray({R"(1|C:\p)", R"(2|\\?\C:\p)"}));
  EXPECT_THAT(test::rows_of(raw, "SELECT * FROM open_tab"), ElementsAreArray({"2|0"}));
  // Without the trigger the next open can finish the merge.
  test::exec_sql(raw, "DROP TRIGGER refuse");
  sqlite3_close(raw);
  reopen();
  EXPECT_THAT(rows("SELECT id, path FROM project"), ElementsAreArray({R"(1|C:\p)"}));
  // The tab has now moved from project 2 to project 1 with its position 0 unchanged, so the
  // earlier failure did not stop a later merge.
  EXPECT_THAT(rows("SELECT * FROM open_tab"), ElementsAreArray({"1|0"}));
}

}  // namespace
}  // namespace morvik::store
