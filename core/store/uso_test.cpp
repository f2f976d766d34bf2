/*
 * Exercises the usage side of Store on SQLite files: window readings, warnings, plans, token
 * records with their log cursors, prices and billing settings. Tests write through Store's methods
 * and read back through them, turning to raw SQL for what those methods do not show, such as a
 * stored sentinel, an index definition or a refused insert. Tests of older layouts create the
 * tables by hand and let open_store bring them up to date. The quarter tests treat the token
 * records as the truth: they add the sums up again in plain C++ and compare them with what the
 * store keeps or reports.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include "core/store/store_fixture.hpp"

namespace morvik::store {
namespace {

using ::testing::ElementsAre;

// Builds rows whose unlisted fields are constant, so two rows compare equal exactly when the
// arguments match. Tests can then state a whole expected row with the same helper that wrote it.
class UsoTest : public test::StoreFileTest {
 protected:
  // The label is derived from janela, which is why that argument is copied and not moved: it is
  // used twice in the same initializer. A reading without reinicia is one whose window has no
  // known reset.
  static UsoLeituraRow leitura(std::string provedor, std::string janela, double pct, std::int64_t lido_em,
                               std::optional<std::int64_t> reinicia = std::nullopt) {
    return {std::move(provedor), janela, "rótulo " + janela, pct, reinicia, 300, lido_em};
  }
  // Only key, instant and cost vary. Leaving out custo stores a missing cost, which is different
  // from a cost of zero when rows are compared.
  static UsoTokenRow token(std::string chave, std::int64_t quando, std::optional<double> custo = std::nullopt) {
    return {std::move(chave), "codex", "codex", "gpt-6-sol", "/srv/app", quando, 100, 20, 5, 1, custo};
  }
  // Makes one chosen insert fail in the middle of a batch. RAISE(ABORT) undoes only the statement
  // that fired the trigger and leaves the transaction open, so rows written earlier in the batch
  // vanish only if the store itself rolls back. The condition is pasted into the SQL as it is and
  // names the incoming row as NEW.
  void refuse_inserts_into(const std::string& table, const std::string& when) {
    sql("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table + " WHEN " + when +
        " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  }
};

// The rows go in out of time order on purpose. For claude 5h the instants are 200, 300, 300 and
// 250, so neither the last insert (5 at 250) nor the first of the tied pair (30) may win, only the
// 31.
TEST_F(UsoTest, NewestReadingPerWindowWithTheLaterInsertWinningATie) {
  ASSERT_TRUE(store().insert_uso_leituras({
      leitura("codex", "5h", 10, 100),
      leitura("claude", "semanal", 40, 100, 9000),
      leitura("claude", "5h", 20, 200),
      leitura("claude", "5h", 30, 300),
      leitura("claude", "5h", 31, 300),  // same instant, inserted later
      leitura("claude", "5h", 5, 250),
  }));
  // Results come back ordered by provider and then window, not by instant, and the reset of 9000
  // survives the round trip.
  EXPECT_THAT(*store().latest_uso_leituras(),
              ElementsAre(leitura("claude", "5h", 31, 300), leitura("claude", "semanal", 40, 100, 9000),
                          leitura("codex", "5h", 10, 100)));
  // The lower bound is inclusive, as the reading at 250 shows, and the two readings at 300 keep
  // their insertion order.
  EXPECT_THAT(*store().uso_leituras_since("claude", "5h", 250),
              ElementsAre(UsoLeituraPonto{250, 5, std::nullopt}, UsoLeituraPonto{300, 30, std::nullopt},
                          UsoLeituraPonto{300, 31, std::nullopt}));
  // Pruning keeps a reading taken exactly at the bound.
  EXPECT_EQ(*store().prune_uso_leituras(200), 2u);
  // The first call removed the two readings at 100. A second call with the same bound finds
  // nothing left below 200, so pruning can be repeated freely.
  EXPECT_EQ(*store().prune_uso_leituras(200), 0u);
  // Four readings remain, the oldest exactly at the bound. The origin is read with SQL because the
  // row type does not carry it.
  EXPECT_EQ(rows("SELECT MIN(lido_em), COUNT(*), MIN(origem) FROM uso_leitura"),
            std::vector<std::string>{"200|4|oficial"});
}

// Providers whose names prefix one another, a provider with a single window
// and windows read out of order: every pair is found, each with its newest row.
TEST_F(UsoTest, NewestReadingsMatchAFullRankingOfEveryPair) {
  // "claude" is a prefix of "claude-x" and "semanal" of "semanal-opus", so a lookup that steps
  // from one pair to the next must compare whole names.
  const char* provedores[] = {"claude", "claude-x", "a", "codex"};
  const char* janelas[] = {"semanal", "5h", "semanal-opus"};
  std::vector<UsoLeituraRow> leituras;
  for (int i = 0; i < 400; ++i) {
    // The provider repeats every 4 rows and the window every 3, so 12 rows cover each combination.
    // Provider 2, "a", is held to one window, which leaves 3 * 3 + 1 = 10 pairs.
    const int p = (i * 7) % 4;
    const char* janela = p == 2 ? "5h" : janelas[(i * 5) % 3];
    // The instant runs through 0 to 100 in scrambled order and repeats after 101 rows. Rows of one
    // pair lie a multiple of 4 apart, and 101, 202 and 303 are not, so no pair has two readings at
    // the same instant. The percentage is the row number, which identifies the winning row.
    leituras.push_back(leitura(provedores[p], janela, i, (i * 37) % 101));
  }
  ASSERT_TRUE(store().insert_uso_leituras(leituras));
  // A plain window-function ranking over the whole table gives the answer independently of the
  // query under test, with the later rowid first on equal instants.
  const auto ranked = rows(
      "SELECT provedor, janela, usado_pct FROM (SELECT provedor, janela, usado_pct, ROW_NUMBER() OVER ("
      "PARTITION BY provedor, janela ORDER BY lido_em DESC, rowid DESC) AS posicao FROM uso_leitura) "
      "WHERE posicao = 1 ORDER BY provedor, janela");
  const auto read = store().latest_uso_leituras();
  ASSERT_TRUE(read);
  std::vector<std::string> latest;
  for (const UsoLeituraRow& l : *read) {
    // Percentages here are whole numbers, so the cast loses nothing, and the added ".0" matches
    // how SQLite prints a REAL as text.
    latest.push_back(l.provedor + "|" + l.janela + "|" + std::to_string(static_cast<int>(l.usado_pct)) + ".0");
  }
  EXPECT_EQ(latest.size(), 10u);
  EXPECT_EQ(latest, ranked);
}

// The statements a call runs on the connection, as SQLite was given them.
std::vector<std::string> statements_run_by(sqlite3* db, const std::function<void()>& call) {
  // The callback appends to this vector through the context pointer, so tracing has to be switched
  // off again before the function returns and hands the vector over.
  std::vector<std::string> seen;
  sqlite3_trace_v2(
      db, SQLITE_TRACE_STMT,
      [](unsigned, void* context, void* statement, void*) {
        // The expanded text has bound values written in, so it can be run again under EXPLAIN
        // QUERY PLAN without binding anything. SQLite allocates it for the caller, hence the
        // sqlite3_free, and returns null when it cannot, which is recorded as an empty string.
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<std::vector<std::string>*>(context)->push_back(sql ? sql : "");
        sqlite3_free(sql);
        return 0;
      },
      &seen);
  call();
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  return seen;
}

// A file written before the recency index existed gets it on open, keeps its
// readings, and the newest-reading query reads the table only through the
// index or by row id, never by a scan of its rows.
TEST(UsoLeituraIndex, AnOlderFileGainsTheIndexAndTheNewestReadingsUseIt) {
  morvik::test::TempDir dir;
  const auto file = dir / "old.db";
  // This table has no recency index, and its labels and window lengths differ from the fixture's,
  // so the expected rows below are spelled out in full.
  test::write_raw_file(file, R"sql(
    CREATE TABLE uso_leitura (provedor TEXT NOT NULL, janela TEXT NOT NULL, rotulo TEXT NOT NULL,
                              usado_pct REAL NOT NULL, reinicia_em INTEGER, duracao_min INTEGER NOT NULL,
                              origem TEXT NOT NULL DEFAULT 'oficial', lido_em INTEGER NOT NULL);
    INSERT INTO uso_leitura VALUES ('claude', '5h', '5 h', 10, NULL, 300, 'oficial', 100),
                                   ('claude', '5h', '5 h', 20, NULL, 300, 'oficial', 200),
                                   ('codex', 'semanal', 'semana', 30, 9000, 10080, 'oficial', 150);
  )sql");

  auto store = open_store(file);
  ASSERT_TRUE(store) << store.error().texto;
  sqlite3* db = store->connection();
  // Compares the stored definition and not just the name, since the column order is what lets one
  // search on provider and window end at the newest instant.
  EXPECT_THAT(test::rows_of(db, "SELECT sql FROM sqlite_schema WHERE name = 'uso_leitura_recente'"),
              ElementsAre("CREATE INDEX uso_leitura_recente ON uso_leitura (provedor, janela, lido_em)"));
  // Declared outside the lambda so the result outlives the traced call. The outer optional tells
  // "never ran" from "ran and failed", and the assertion below checks both layers.
  std::optional<StoreResult<std::vector<UsoLeituraRow>>> latest;
  const auto statements = statements_run_by(db, [&] { latest = store->latest_uso_leituras(); });
  ASSERT_TRUE(latest && *latest);
  EXPECT_THAT(**latest, ElementsAre(UsoLeituraRow{"claude", "5h", "5 h", 20, std::nullopt, 300, 200},
                                    UsoLeituraRow{"codex", "semanal", "semana", 30, 9000, 10080, 150}));
  // Exactly one statement must have run, or the plan examined next would describe only part of the
  // work.
  ASSERT_EQ(statements.size(), 1u);
  const auto plan = test::rows_of(db, "EXPLAIN QUERY PLAN " + statements.front());
  ASSERT_FALSE(plan.empty());
  int through_index = 0;
  for (const std::string& row : plan) {
    // id|parent|notused|detail, the detail like "SEARCH l USING INTEGER PRIMARY KEY (rowid=?)".
    const std::string step = row.substr(row.find('|', row.find('|', row.find('|') + 1) + 1) + 1);
    // Attaches the plan step to a failure, since the loop would otherwise not say which one read
    // the table badly.
    SCOPED_TRACE(step);
    std::istringstream words(step);
    std::string verb, table;
    words >> verb >> table;
    // Steps that do not touch the readings, such as sorting or scanning an intermediate result,
    // are free to do as they like. The aliases l and u are those of the query under test, so
    // renaming them there means changing this filter as well.
    if ((verb != "SCAN" && verb != "SEARCH") || (table != "uso_leitura" && table != "l" && table != "u")) continue;
    // A SCAN passes too when it names the index, because it then walks index entries and not table
    // rows.
    const bool by_index = step.find("INDEX uso_leitura_recente") != std::string::npos;
    EXPECT_TRUE(by_index || step.find("INTEGER PRIMARY KEY (rowid=?)") != std::string::npos);
    if (by_index) ++through_index;
  }
  // Guards against a filter that matches nothing: without it, a renamed alias would let the loop
  // skip every step and the test still pass.
  EXPECT_GE(through_index, 2);
  // Putting an error in the result destroys the Store it held before the file is checked. The db
  // pointer came from that Store and must not be used past this line.
  store = falha("closed");
  EXPECT_EQ(test::integrity_of(file), "ok\n");
}

// The middle one of three rows is refused, so the test covers both a row already written and one
// not yet reached. The trigger's message has to come through unchanged as the error text, and an
// empty batch counts as success.
TEST_F(UsoTest, ABatchOfReadingsIsStoredWholeOrNotAtAll) {
  refuse_inserts_into("uso_leitura", "NEW.janela = 'ruim'");
  auto failed =
      store().insert_uso_leituras({leitura("a", "5h", 1, 1), leitura("a", "ruim", 1, 1), leitura("a", "x", 1, 1)});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().texto, "refused by test");
  EXPECT_TRUE(store().latest_uso_leituras()->empty());
  ASSERT_TRUE(store().insert_uso_leituras({}));
}

// The largest value that fits is 2^32 - 1 = 4294967295. One more must fail the read with an error
// naming the column, and not wrap round to 0. The values are set by SQL because the column itself
// holds 64-bit integers.
TEST_F(UsoTest, WindowLengthMustFitThirtyTwoBits) {
  ASSERT_TRUE(store().insert_uso_leituras({leitura("a", "5h", 1, 1)}));
  sql("UPDATE uso_leitura SET duracao_min = 4294967295");
  EXPECT_EQ(store().latest_uso_leituras()->front().duracao_min, 4294967295u);
  sql("UPDATE uso_leitura SET duracao_min = 4294967296");
  auto read = store().latest_uso_leituras();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().texto, "integer 4294967296 out of range at index: 5, name: duracao_min");
}

// SQLite treats NULLs in a unique key as different from one another, so a missing reset is stored
// as -1 to make the second save meet the first. Of the saves at 100 and 150 one row remains,
// holding 150, while the one with reset 9000 has a key of its own.
TEST_F(UsoTest, WarningsWithoutResetShareOneKey) {
  ASSERT_TRUE(store().save_uso_aviso("claude", "5h", "80", std::nullopt, 100));
  ASSERT_TRUE(store().save_uso_aviso("claude", "5h", "80", std::nullopt, 150));
  ASSERT_TRUE(store().save_uso_aviso("claude", "5h", "80", 9000, 120));
  ASSERT_TRUE(store().save_uso_aviso("codex", "5h", "95", std::nullopt, 150));
  EXPECT_THAT(rows("SELECT reinicia_em, avisado_em FROM uso_aviso WHERE provedor = 'claude' ORDER BY reinicia_em"),
              ElementsAre("-1|150", "9000|120"));
  EXPECT_EQ(store().list_uso_avisos()->size(), 3u);
  // The -1 reads back as a missing reset. The bound is inclusive and the newest warnings come
  // first, with provider order deciding between the two at 150.
  EXPECT_THAT(*store().uso_avisos_since(120), ElementsAre(UsoAvisoRow{"claude", "5h", "80", std::nullopt, 150},
                                                          UsoAvisoRow{"codex", "5h", "95", std::nullopt, 150},
                                                          UsoAvisoRow{"claude", "5h", "80", 9000, 120}));
  EXPECT_TRUE(store().uso_avisos_since(151)->empty());
}

// The second save for codex replaces both plan and instant, and the list is sorted by provider,
// not by when a plan was saved.
TEST_F(UsoTest, PlansOnePerProvider) {
  ASSERT_TRUE(store().save_uso_plano("codex", "plus", 1));
  ASSERT_TRUE(store().save_uso_plano("codex", "pro", 2));
  ASSERT_TRUE(store().save_uso_plano("claude", "max", 3));
  EXPECT_THAT(*store().list_uso_planos(), ElementsAre(UsoPlanoRow{"claude", "max", 3}, UsoPlanoRow{"codex", "pro", 2}));
}

// The cases share one store and run in order, so each one's count depends on the keys left by
// those before it. Moving or removing a case changes the expected numbers of the rest.
TEST_F(UsoTest, IngestionCountsOnlyKeysNotStoredBefore) {
  const UsoCursorRow cursor{"/logs/a.jsonl", 4096, 4096, 1700000000000, "{\"sessao\":1}"};
  const struct {
    const char* name;
    std::vector<UsoTokenRow> tokens;
    std::vector<UsoCursorRow> cursors;
    std::uint64_t novos;
  } cases[] = {
      {"three new keys", {token("a", 1), token("b", 2), token("c", 3)}, {cursor}, 3},
      {"the same again", {token("a", 1), token("b", 2), token("c", 3)}, {cursor}, 0},
      {"a key twice in one call counts once", {token("d", 4, 0.5), token("d", 5)}, {}, 1},
      {"known keys, each given its own values", {token("b", 12, 0.75), token("a", 11)}, {}, 0},
      {"nothing at all", {}, {}, 0},
      {"a cursor alone", {}, {{"/logs/b.jsonl", 1, 2, 3, std::nullopt}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto novos = store().ingest_uso_tokens(c.tokens, c.cursors);
    ASSERT_TRUE(novos) << novos.error().texto;
    EXPECT_EQ(*novos, c.novos);
  }
  // Three keys from the first case and "d" from the third make four rows, although ten token
  // records were passed in.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM uso_token"), std::vector<std::string>{"4"});
  // The later record replaced the earlier one, its missing cost included.
  EXPECT_THAT(*store().uso_tokens_between(4, 5), ElementsAre(token("d", 5)));
  // The known keys were given in the order b, a, and each must have received its own values and
  // not those of its neighbour.
  EXPECT_THAT(*store().uso_tokens_between(11, 12), ElementsAre(token("a", 11), token("b", 12, 0.75)));
  // Row order still follows first insertion, so a known key is updated in place and not deleted
  // and inserted again.
  EXPECT_EQ(rows("SELECT chave FROM uso_token ORDER BY rowid"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(store().get_uso_cursor("/logs/a.jsonl")->value(), cursor);
  EXPECT_EQ(store().get_uso_cursor("/logs/b.jsonl")->value(), (UsoCursorRow{"/logs/b.jsonl", 1, 2, 3, std::nullopt}));
  // An unknown file is a successful read with no value, not an error.
  EXPECT_FALSE(store().get_uso_cursor("/logs/none")->has_value());
  // Saving a cursor again replaces it whole: offset and size may go down, and a context that is
  // not given clears the stored one.
  ASSERT_TRUE(store().ingest_uso_tokens({}, {{"/logs/a.jsonl", 1, 1, 1, std::nullopt}}));
  EXPECT_EQ(store().get_uso_cursor("/logs/a.jsonl")->value(), (UsoCursorRow{"/logs/a.jsonl", 1, 1, 1, std::nullopt}));
}

// Records and cursors must stand or fall together. A cursor kept without its records would make
// the next read skip them, and here the refusal comes last, after two records and the first cursor
// were accepted.
TEST_F(UsoTest, AFailedIngestionKeepsNeitherRecordsNorCursors) {
  refuse_inserts_into("uso_cursor", "NEW.arquivo = 'segundo'");
  auto failed = store().ingest_uso_tokens({token("a", 1), token("b", 2)},
                                          {{"primeiro", 1, 1, 1, std::nullopt}, {"segundo", 1, 1, 1, std::nullopt}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().texto, "refused by test");
  EXPECT_TRUE(rows("SELECT * FROM uso_token").empty());
  EXPECT_TRUE(rows("SELECT * FROM uso_cursor").empty());
}

// The indexes of `uso_token` as a fresh file has them: the key index and the
// two secondary ones.
std::vector<std::string> token_indexes(sqlite3* db) {
  // Indexes that SQLite makes by itself for a PRIMARY KEY have no SQL text, so the NULL filter
  // leaves them out. Names come with definitions, so a rebuilt index must match in its columns
  // too.
  return test::rows_of(db,
                       "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'uso_token' AND "
                       "sql IS NOT NULL ORDER BY name");
}

TEST_F(UsoTest, TokenIndexesGoOnlyFromAnEmptyTableAndComeBackAsAFreshFileHasThem) {
  const auto fresh = token_indexes(db());
  ASSERT_EQ(fresh.size(), 3u);

  // One stored record is enough to make the drop decline and leave every index as it was.
  ASSERT_TRUE(store().ingest_uso_tokens({token("a", 1)}, {}));
  EXPECT_EQ(store().drop_uso_token_indexes_if_empty(), IndicesRetirados::nenhum);
  EXPECT_EQ(token_indexes(db()), fresh);

  sql("DELETE FROM uso_token");
  EXPECT_EQ(store().drop_uso_token_indexes_if_empty(), IndicesRetirados::todos);
  EXPECT_TRUE(token_indexes(db()).empty());
  ASSERT_TRUE(store().restore_uso_token_indexes());
  EXPECT_EQ(token_indexes(db()), fresh);

  // Opening the file again builds what a pass that never finished left out;
  // writing records builds the key index first and, at the update of a
  // stored record, the secondary ones.
  ASSERT_EQ(store().drop_uso_token_indexes_if_empty(), IndicesRetirados::todos);
  // Reopening stands for a program that stopped between dropping and restoring.
  reopen();
  EXPECT_EQ(token_indexes(db()), fresh);
  ASSERT_EQ(store().drop_uso_token_indexes_if_empty(), IndicesRetirados::todos);
  // The same key twice in one call on a table without its unique index: the second record must
  // still find the first, leaving one row with the later values.
  ASSERT_TRUE(store().ingest_uso_tokens({token("b", 2), token("b", 3, 0.5)}, {}));
  EXPECT_EQ(token_indexes(db()), fresh);
  EXPECT_THAT(*store().uso_tokens_between(INT64_MIN, INT64_MAX), ElementsAre(token("b", 3, 0.5)));

  // A key index that cannot come back keeps every record out.
  sql("DROP INDEX uso_token_chave; INSERT INTO uso_token SELECT * FROM uso_token");
  // The table now holds "b" twice, so the unique index cannot be built. The call has to fail
  // before it stores anything, cursor included, and the duplicated rows stay as they were.
  auto refused = store().ingest_uso_tokens({token("c", 4)}, {{"/logs/c.jsonl", 1, 1, 1, std::nullopt}});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().texto, ::testing::HasSubstr("UNIQUE constraint failed"));
  EXPECT_EQ(rows("SELECT chave FROM uso_token ORDER BY rowid"), (std::vector<std::string>{"b", "b"}));
  EXPECT_FALSE(store().get_uso_cursor("/logs/c.jsonl")->has_value());
}

// A file made before the key index keeps its table's primary key: no second
// index of the same keys, and only the secondary indexes ever go.
TEST_F(UsoTest, AnOlderFileKeepsItsPrimaryKeyAndOnlyItsSecondaryIndexesGo) {
  const auto file = dir_ / "older.db";
  test::write_raw_file(file, test::kUsoTokenComChavePrimaria);
  auto older = open_store(file);
  ASSERT_TRUE(older) << older.error().texto;
  // Only two indexes are listed here, since the one behind the primary key has no SQL text of its
  // own.
  const auto indexes = token_indexes(older->connection());
  EXPECT_EQ(indexes.size(), 2u);
  EXPECT_EQ(older->drop_uso_token_indexes_if_empty(), IndicesRetirados::secundarios);
  ASSERT_TRUE(older->restore_uso_token_indexes());
  EXPECT_EQ(token_indexes(older->connection()), indexes);
  // With no separate key index, the primary key alone must make the second "a" update the first.
  ASSERT_TRUE(older->ingest_uso_tokens({token("a", 1), token("a", 2)}, {}));
  EXPECT_THAT(*older->uso_tokens_between(INT64_MIN, INT64_MAX), ElementsAre(token("a", 2)));
}

// Bounds equal to a record's instant include it, so 10 to 30 yields all three and 11 to 29 only
// "b". A period whose end precedes its start is empty and not an error.
TEST_F(UsoTest, RecordsOfAPeriodIncludeBothBounds) {
  ASSERT_TRUE(store().ingest_uso_tokens({token("a", 10, 1.25), token("b", 20), token("c", 30)}, {}));
  auto keys = [this](std::int64_t de, std::int64_t ate) {
    std::vector<std::string> out;
    const auto tokens = store().uso_tokens_between(de, ate);
    for (const auto& t : *tokens) out.push_back(t.chave);
    // The query promises no order, so the keys are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_THAT(keys(10, 30), ElementsAre("a", "b", "c"));
  EXPECT_THAT(keys(11, 29), ElementsAre("b"));
  EXPECT_THAT(keys(30, 10), ElementsAre());
  EXPECT_THAT(*store().uso_tokens_between(10, 10), ElementsAre(token("a", 10, 1.25)));
}

// Saving is an upsert on the model or the provider. The second save for claude has no monthly fee
// and must clear the 100.0 of the first, not keep it.
TEST_F(UsoTest, PricesAndBillingAreReplacedWhole) {
  ASSERT_TRUE(store().save_preco({"claude-haiku-4-5", 2, 6, 0.2, 1.5, 42}));
  ASSERT_TRUE(store().save_preco({"aaa-novo", 1, 1, 1, 1, 7}));
  auto precos = *store().list_precos();
  // Two saves give a list of eight, so the store already holds prices when it is created. Changing
  // those built-in prices changes this count and the positions checked below.
  ASSERT_EQ(precos.size(), 8u);
  EXPECT_EQ(precos[0], (Preco{"aaa-novo", 1, 1, 1, 1, 7}));
  EXPECT_EQ(precos[2], (Preco{"claude-haiku-4-5", 2, 6, 0.2, 1.5, 42}));
  ASSERT_TRUE(store().save_uso_config({"claude", "assinatura", 100.0, 85.0}));
  ASSERT_TRUE(store().save_uso_config({"claude", "api", std::nullopt, 70.0}));
  ASSERT_TRUE(store().save_uso_config({"antigravity", "api", 10.0, 90.0}));
  // The codex and opencode rows were never saved here: they are the settings a new store starts
  // with.
  EXPECT_THAT(*store().list_uso_config(),
              ElementsAre(UsoConfig{"antigravity", "api", 10.0, 90.0}, UsoConfig{"claude", "api", std::nullopt, 70.0},
                          UsoConfig{"codex", "assinatura", std::nullopt, 90.0},
                          UsoConfig{"opencode", "api", std::nullopt, 90.0}));
}

namespace quartos {

// A quarter of an hour in milliseconds, 900000. Quarter n covers the instants n * 900000 to n *
// 900000 + 899999.
constexpr std::int64_t kQuarto = 15 * 60 * 1000;

// The sums a quarter of an hour should hold, added up here from the records.
std::vector<std::string> sums_from_records(Store& store) {
  std::map<std::tuple<std::int64_t, std::string, std::string, std::string>, std::array<std::int64_t, 5>> sums;
  std::map<std::tuple<std::int64_t, std::string, std::string, std::string>, double> costs;
  const std::vector<UsoTokenRow> records = store.uso_tokens_between(INT64_MIN, INT64_MAX).value();
  for (const UsoTokenRow& r : records) {
    std::int64_t quarter = r.quando / kQuarto;
    // C++ division rounds towards zero, so instants before zero need a step down. -1 gives 0 with
    // remainder -1 and becomes quarter -1; -900000 divides evenly and stays -1; -900001 becomes
    // -2.
    if (r.quando % kQuarto < 0) --quarter;
    const auto key = std::tuple(quarter, r.provedor, r.modelo, r.cwd);
    auto& s = sums[key];
    s[0] += 1;
    s[1] += r.entrada;
    s[2] += r.saida;
    s[3] += r.cache_lido;
    s[4] += r.cache_escrito;
    costs[key] += r.custo_informado.value_or(0);
  }
  std::vector<std::string> out;
  for (const auto& [key, s] : sums) {
    const auto& [quarter, provedor, modelo, cwd] = key;
    out.push_back(fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", quarter, provedor, modelo, cwd, s[0], s[1], s[2], s[3],
                              s[4], costs.at(key)));
  }
  return out;
}

std::vector<std::string> stored_sums(sqlite3* db) {
  std::vector<std::string> out;
  for (const std::string& row : test::rows_of(db,
                                              "SELECT quarto, provedor, modelo, cwd, registros, entrada, saida, "
                                              "cache_lido, cache_escrito, custo FROM uso_token_quarto ORDER BY "
                                              "quarto, provedor, modelo, cwd")) {
    // The cost as the test writes it ("0.5", "1"), not as SQLite prints a real ("0.5", "1.0").
    const std::size_t bar = row.rfind('|');
    out.push_back(row.substr(0, bar + 1) + fmt::format("{}", std::stod(row.substr(bar + 1))));
  }
  return out;
}

// The output count is always twice the input, so a sum that mixes up the two columns shows. Costs
// passed in are fractions such as 0.25 and 0.5, which add up exactly in binary.
UsoTokenRow record(std::string chave, std::int64_t quando, std::int64_t entrada, std::optional<double> custo = {},
                   std::string cwd = "/w/a") {
  return {std::move(chave), "opencode", "opencode", "m", std::move(cwd), quando, entrada, 2 * entrada, 3, 1, custo};
}

}  // namespace quartos

// The per-quarter sums a report reads stay equal to the records they add up:
// filled from the records of an older file on open, then through inserts,
// rewrites that move a record to another quarter, folder or cost, a key
// repeated in one call, and statements run on the table directly.
TEST(UsoTokenQuartos, SumsFollowEveryChangeToTheRecords) {
  using namespace quartos;
  morvik::test::TempDir dir;
  const auto file = dir / "old.db";
  test::write_raw_file(file, R"sql(
    CREATE TABLE uso_token (chave TEXT PRIMARY KEY, fonte TEXT NOT NULL, provedor TEXT NOT NULL, modelo TEXT NOT NULL,
                            cwd TEXT NOT NULL, quando INTEGER NOT NULL, entrada INTEGER NOT NULL, saida INTEGER NOT NULL,
                            cache_lido INTEGER NOT NULL, cache_escrito INTEGER NOT NULL, custo_informado REAL);
    INSERT INTO uso_token VALUES ('o1', 'opencode', 'opencode', 'm', '/w/a', -1, 1, 2, 3, 1, 0.5),
                                 ('o2', 'opencode', 'opencode', 'm', '/w/a', -900000, 10, 20, 3, 1, NULL),
                                 ('o3', 'opencode', 'opencode', 'm', '/w/a', -900001, 100, 200, 3, 1, 0.25),
                                 ('o4', 'opencode', 'opencode', 'm', '/w/a', 899999, 5, 10, 3, 1, NULL);
  )sql");
  auto store = open_store(file);
  ASSERT_TRUE(store) << store.error().texto;
  sqlite3* db = store->connection();
  // Opening alone must have filled the sums. The literal lines after this check the helper too: o1
  // at -1 and o2 at -900000 share quarter -1, giving 11 input, while o3 one millisecond earlier
  // falls in -2.
  EXPECT_EQ(stored_sums(db), sums_from_records(*store));
  EXPECT_THAT(stored_sums(db), ElementsAre("-2|opencode|m|/w/a|1|100|200|3|1|0.25",
                                           "-1|opencode|m|/w/a|2|11|22|6|2|0.5", "0|opencode|m|/w/a|1|5|10|3|1|0"));

  const struct {
    const char* name;
    std::function<void()> change;
  } steps[] = {
      {"new records at both ends of a quarter and of the range",
       [&] {
         ASSERT_TRUE(store->ingest_uso_tokens({record("n1", 0, 7, 0.25), record("n2", 900000, 8),
                                               record("n3", INT64_MIN, 1), record("n4", INT64_MAX, 2, 0.5)},
                                              {}));
       }},
      {"a key twice in one call, the first time new",
       [&] {
         // The first "d" is counted and then replaced within the same call, so its 40 and 0.5 must
         // be taken out again before the 50 and 0.25 go in.
         ASSERT_TRUE(store->ingest_uso_tokens({record("d", 5, 40, 0.5), record("d", 6, 50, 0.25)}, {}));
       }},
      {"a record moved to another quarter, folder and cost",
       [&] { ASSERT_TRUE(store->ingest_uso_tokens({record("o4", 900001, 6, 1.0, "/w/b")}, {})); }},
      {"only the cost changes",
       [&] { ASSERT_TRUE(store->ingest_uso_tokens({record("o1", -1, 1, std::nullopt)}, {})); }},
      {"written again unchanged", [&] { ASSERT_TRUE(store->ingest_uso_tokens({record("d", 6, 50, 0.25)}, {})); }},
      {"an update on the table",
       [&] {
         // The range keeps the records at INT64_MIN and INT64_MAX out, as the larger one plus
         // 899999 would not fit in 64 bits. The shift moves o1 from -1 to 899998 and so from
         // quarter -1 to 0. This and the next step bypass Store's write methods.
         test::exec_sql(db,
                        "UPDATE uso_token SET quando = quando + 899999, custo_informado = 0.25 "
                        "WHERE quando BETWEEN -1000000 AND 1000000");
       }},
      {"a delete on the table", [&] { test::exec_sql(db, "DELETE FROM uso_token WHERE chave IN ('o2', 'n1')"); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(stored_sums(db), sums_from_records(*store));
  }
  // A group whose last record goes must lose its row; a row of zeros left behind would fail this
  // check.
  test::exec_sql(db, "DELETE FROM uso_token");
  EXPECT_TRUE(stored_sums(db).empty());
  store = falha("closed");
  EXPECT_EQ(test::integrity_of(file), "ok\n");
}

// Totals and sums of any period add up to its records, whether its bounds fall
// on quarters, inside one, or at the ends of the instants.
TEST_F(UsoTest, SumsOfAPeriodAddUpToItsRecords) {
  using namespace quartos;
  // Instants sit on both sides of quarter boundaries and at the ends of the 64-bit range. The low
  // byte of the instant varies the input count, so taking one record for another changes the
  // total.
  std::vector<UsoTokenRow> records;
  for (const std::int64_t at : {INT64_MIN, INT64_MIN + 1, -900001L, -900000L, -1L, 0L, 1L, 899999L, 900000L, 1800000L,
                                INT64_MAX - 1, INT64_MAX}) {
    records.push_back(record("a" + std::to_string(at), at, 1 + (at & 0xff), 0.25));
    records.push_back(record("b" + std::to_string(at), at, 3, std::nullopt, "/w/b"));
  }
  // Shares an instant, model and folder with other records but not the provider, so its 1000 and
  // 8.0 belong only in the totals taken without a provider.
  records.push_back({"other", "claude", "claude", "m", "/w/a", 0, 1000, 0, 0, 0, 8.0});
  ASSERT_TRUE(store().ingest_uso_tokens(records, {}));

  // The period 0 to 899999 is one whole quarter, 1 to 899998 has none, and 1 to 1799999 holds part
  // of quarter 0 and all of quarter 1. Neither end of the 64-bit range falls on a quarter
  // boundary, so the quarters there are cut short.
  const std::pair<std::int64_t, std::int64_t> periods[] = {
      {INT64_MIN, INT64_MAX},
      {0, 899999},
      {1, 899998},
      {900000, 900000},
      {-900001, 900000},
      {-899999, 1},
      {INT64_MIN, -1},
      {INT64_MAX - 1, INT64_MAX},
      {5, 4},
      {1, 1799999},
  };
  for (const auto& [de, ate] : periods) {
    SCOPED_TRACE(fmt::format("{} to {}", de, ate));
    for (const std::optional<std::string>& provedor :
         {std::optional<std::string>{}, std::optional<std::string>{"opencode"}}) {
      std::array<std::int64_t, 4> expected{};
      double expected_cost = 0;
      for (const UsoTokenRow& r : records) {
        // The plain filter that defines the right answer, with both bounds included.
        if (r.quando < de || r.quando > ate || (provedor && r.provedor != *provedor)) continue;
        expected = {expected[0] + r.entrada, expected[1] + r.saida, expected[2] + r.cache_lido,
                    expected[3] + r.cache_escrito};
        expected_cost += r.custo_informado.value_or(0);
      }
      std::array<std::int64_t, 4> seen{};
      double seen_cost = 0;
      // The visitor gets a row and the last instant it covers. Nothing visited may reach outside
      // the period, so a quarter cut by a bound has to arrive as single records.
      auto visited = store().visit_uso_token_somas(de, ate, provedor, [&](const UsoTokenVista& s, std::int64_t fim) {
        EXPECT_GE(s.quando, de);
        EXPECT_LE(fim, ate);
        // One record, or one whole quarter.
        if (fim != s.quando) {
          EXPECT_EQ(s.quando % kQuarto, 0);
          EXPECT_EQ(fim - s.quando, kQuarto - 1);
        }
        seen = {seen[0] + s.entrada, seen[1] + s.saida, seen[2] + s.cache_lido, seen[3] + s.cache_escrito};
        seen_cost += s.custo_informado.value_or(0);
      });
      ASSERT_TRUE(visited) << visited.error().texto;
      EXPECT_EQ(seen, expected);
      // Exact comparison of doubles is sound here because 0.25 and 8.0 and their sums have exact
      // binary forms.
      EXPECT_EQ(seen_cost, expected_cost);
      // uso_token_totais takes a provider, so the pass without one ends here.
      if (!provedor) continue;
      const UsoTokenTotais totais = store().uso_token_totais(*provedor, de, ate).value();
      EXPECT_EQ((std::array<double, 4>{totais.entrada, totais.saida, totais.cache_lido, totais.cache_escrito}),
                (std::array<double, 4>{static_cast<double>(expected[0]), static_cast<double>(expected[1]),
                                       static_cast<double>(expected[2]), static_cast<double>(expected[3])}));
    }
  }
}

}  // namespace
}  // namespace morvik::store
