#include "core/store/gravacao_uso.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/base/log.hpp"

#include "core/store/store_fixture.hpp"

namespace morvik::store {
namespace {

// Record `key` as its `version`-th writing gives it: another version moves it
// to another quarter of an hour and changes its counts. Costs are quarters of
// a dollar, which add up exactly in any order.
UsoTokenRow record(int key, int version = 0) {
  return {"k" + std::to_string(key),
          "claude",
          "claude",
          key % 3 == 0 ? "m1" : "m2",
          "/w/" + std::to_string(key % 2),
          std::int64_t{key} * 400'000 + version * 1'000'000,
          10 * key + version,
          2 * key,
          3,
          1,
          key % 4 == 0 ? std::optional(0.25 * (key + version)) : std::nullopt};
}

std::vector<UsoTokenRow> records(int from, int count) {
  std::vector<UsoTokenRow> out;
  for (int key = from; key < from + count; ++key) out.push_back(record(key));
  return out;
}

// `rows` with `row` put at `at`.
std::vector<UsoTokenRow> with(std::vector<UsoTokenRow> rows, std::size_t at, UsoTokenRow row) {
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
  return rows;
}

// Every record with its row id, and every sum: what two ways of writing the
// same records must leave identical.
std::vector<std::string> ledger(sqlite3* db) {
  auto out = test::rows_of(db, "SELECT rowid, * FROM uso_token ORDER BY rowid");
  auto sums = test::rows_of(db, "SELECT * FROM uso_token_quarto ORDER BY quarto, provedor, modelo, cwd");
  out.insert(out.end(), sums.begin(), sums.end());
  return out;
}

// Two fresh files in `dir`, for two ways of writing the same records.
std::pair<std::optional<Store>, std::optional<Store>> two_stores(const morvik::test::TempDir& dir) {
  auto a = open_store(dir / "a.db");
  auto b = open_store(dir / "b.db");
  if (!a || !b) return {};
  return {std::move(*a), std::move(*b)};
}

// Records go in sixteen to an insert while their keys are new; a stored key
// or one given twice sends the source back to one insert per record, whether
// it is the first source of its transaction or follows another. Either way the
// rows, their ids, the sums and the count of new keys are those of writing
// each record on its own.
TEST(GravacaoUso, ManyRecordsToAnInsertLeaveWhatOneByOneLeaves) {
  const struct {
    const char* name;
    std::vector<UsoTokenRow> before;
    std::vector<UsoTokenRow> call;
  } cases[] = {
      {"all new: two whole groups and a tail", {}, records(0, 40)},
      {"a stored key in the second group", {record(20, 1)}, records(0, 40)},
      {"a stored key last in a group", {record(15, 1)}, records(0, 40)},
      {"a stored key in the tail", {record(35, 1)}, records(0, 40)},
      {"a key twice inside one group", {}, with(records(0, 40), 9, record(5, 2))},
      {"a key of the first group again in the tail", {}, with(records(0, 40), 37, record(3, 2))},
      {"fewer records than a group", {record(4, 1)}, records(0, 10)},
  };
  const std::vector<UsoTokenRow> other = {record(100)};
  for (const auto& c : cases) {
    for (const bool first : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (first ? ", first source" : ", after another source"));
      morvik::test::TempDir dir;
      auto [grouped, alone] = two_stores(dir);
      ASSERT_TRUE(grouped && alone);
      ASSERT_TRUE(grouped->ingest_uso_tokens(c.before, {}));
      ASSERT_TRUE(alone->ingest_uso_tokens(c.before, {}));

      const auto cache_size = test::rows_of(grouped->connection(), "PRAGMA cache_size");
      std::vector<FonteGravada> results;
      {
        GravacaoUso gravacao(*grouped);
        gravacao.gravar(first ? c.call : other, {});
        gravacao.gravar(first ? other : c.call, {});
        results = gravacao.confirmar();
      }
      // The larger page cache of the writing lasts as long as it does.
      EXPECT_EQ(test::rows_of(grouped->connection(), "PRAGMA cache_size"), cache_size);
      ASSERT_EQ(results.size(), 2u);
      ASSERT_TRUE(results[0].novos && results[1].novos);
      std::uint64_t novos_alone = 0;
      for (const auto* source : first ? std::array{&c.call, &other} : std::array{&other, &c.call}) {
        for (const UsoTokenRow& r : *source) novos_alone += alone->ingest_uso_tokens({r}, {}).value();
      }
      EXPECT_EQ(*results[0].novos + *results[1].novos, novos_alone);
      EXPECT_EQ(ledger(grouped->connection()), ledger(alone->connection()));
    }
  }
}

// Three sources in one transaction, the second refused by a trigger: a
// refusal that ends its statement keeps out that source alone; one that
// rolls the transaction back takes the source before it too (by no failure
// of its own), and the one after starts a transaction of its own.
TEST(GravacaoUso, ARefusedSourceStaysOutAloneUnlessTheTransactionGoesWithIt) {
  const struct {
    const char* name;
    const char* raise;
    std::vector<bool> stored;
  } cases[] = {
      {"the statement aborted", "ABORT", {true, false, true}},
      {"the transaction rolled back", "ROLLBACK", {false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    morvik::test::TempDir dir;
    auto store = open_store(dir / "morvik.db");
    ASSERT_TRUE(store);
    test::exec_sql(store->connection(), std::string("CREATE TRIGGER refuse BEFORE INSERT ON uso_token WHEN NEW.chave = "
                                                    "'k25' BEGIN SELECT RAISE(") +
                                            c.raise + ", 'refused by test'); END");
    // The refused record sits in a group of sixteen.
    const std::vector<std::vector<UsoTokenRow>> sources = {records(0, 20), records(20, 20), records(40, 20)};
    std::vector<FonteGravada> results;
    {
      GravacaoUso gravacao(*store);
      for (std::size_t s = 0; s < sources.size(); ++s) {
        gravacao.gravar(sources[s], {{"log" + std::to_string(s), 1, 1, 1, std::nullopt}});
      }
      results = gravacao.confirmar();
    }
    ASSERT_EQ(results.size(), sources.size());
    std::vector<std::string> logs;
    for (std::size_t s = 0; s < sources.size(); ++s) {
      SCOPED_TRACE(s);
      if (c.stored[s]) {
        ASSERT_TRUE(results[s].novos) << results[s].novos.error().texto;
        EXPECT_EQ(*results[s].novos, 20u);
        logs.push_back("log" + std::to_string(s));
      } else {
        ASSERT_FALSE(results[s].novos);
        EXPECT_EQ(results[s].novos.error().texto, "refused by test");
      }
      EXPECT_EQ(results[s].com_a_transacao, !c.stored[s] && s == 0);
    }
    EXPECT_EQ(test::rows_of(store->connection(), "SELECT arquivo FROM uso_cursor ORDER BY arquivo"), logs);
    EXPECT_EQ(test::rows_of(store->connection(), "SELECT count(*) FROM uso_token"),
              std::vector<std::string>{std::to_string(20 * logs.size())});
  }
}

std::string outcome(const FonteGravada& r) {
  if (r.novos) return "novos " + std::to_string(*r.novos);
  return (r.com_a_transacao ? "com a transação: " : "erro: ") + r.novos.error().texto;
}

// A commit that fails, whether its transaction stays open (a row left that
// refers to nothing, as a busy commit leaves it) or goes back (refused by a
// commit hook, as an input/output error takes it back), stores nothing of its
// three sources and fails none of them by itself. Written again alone by the
// same writer, keys told apart in memory or by the key index, each goes in or
// fails by itself, and what is stored is what writing it once stores.
TEST(GravacaoUso, AFailedCommitTakesItsSourcesBackWithoutFailingThem) {
  const struct {
    const char* name;
    bool stays_open;
    std::vector<std::string> again;
  } cases[] = {
      {"the transaction stays open", true, {"novos 20", "erro: FOREIGN KEY constraint failed", "novos 20"}},
      {"the transaction goes back", false, {"novos 20", "novos 20", "novos 20"}},
  };
  const std::vector<std::vector<UsoTokenRow>> sources = {records(0, 20), records(20, 20), records(40, 20)};
  const auto cursor = [](std::size_t s) { return UsoCursorRow{"log" + std::to_string(s), 1, 1, 1, std::nullopt}; };
  for (const auto& c : cases) {
    for (const bool keys_in_memory : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (keys_in_memory ? ", keys in memory" : ", key index"));
      morvik::test::TempDir dir;
      auto [store, once] = two_stores(dir);
      ASSERT_TRUE(store && once);
      sqlite3* db = store->connection();
      if (keys_in_memory) {
        ASSERT_EQ(store->drop_uso_token_indexes_if_empty(), IndicesRetirados::todos);
      }
      test::exec_sql(db,
                     "CREATE TABLE dono (id INTEGER PRIMARY KEY);"
                     "CREATE TABLE sem_dono (dono INTEGER REFERENCES dono (id) DEFERRABLE INITIALLY DEFERRED);"
                     "CREATE TRIGGER orfao AFTER INSERT ON uso_cursor WHEN NEW.arquivo = 'log1' AND " +
                         std::string(c.stays_open ? "1" : "0") + " BEGIN INSERT INTO sem_dono VALUES (1); END");
      bool refuse = false;
      sqlite3_commit_hook(
          db, [](void* state) { return std::exchange(*static_cast<bool*>(state), false) ? 1 : 0; }, &refuse);
      GravacaoUso gravacao(*store);
      if (keys_in_memory) gravacao.chaves_em_memoria();
      for (std::size_t s = 0; s < sources.size(); ++s) gravacao.gravar(sources[s], {cursor(s)});
      refuse = !c.stays_open;
      std::vector<std::string> outcomes;
      for (const auto& r : gravacao.confirmar()) outcomes.push_back(outcome(r));
      EXPECT_EQ(outcomes.size(), sources.size());
      for (const std::string& o : outcomes) EXPECT_TRUE(o.starts_with("com a transação: ")) << o;
      EXPECT_EQ(sqlite3_get_autocommit(db), 1);
      EXPECT_EQ(test::rows_of(db,
                              "SELECT (SELECT count(*) FROM uso_token) + (SELECT count(*) FROM uso_cursor) + "
                              "(SELECT count(*) FROM uso_token_quarto) + (SELECT count(*) FROM sem_dono)"),
                std::vector<std::string>{"0"});

      outcomes.clear();
      for (std::size_t s = 0; s < sources.size(); ++s) {
        gravacao.gravar(sources[s], {cursor(s)});
        for (const auto& r : gravacao.confirmar()) outcomes.push_back(outcome(r));
        if (outcomes.back().starts_with("novos")) {
          ASSERT_TRUE(once->ingest_uso_tokens(sources[s], {cursor(s)}));
        }
      }
      EXPECT_EQ(outcomes, c.again);
      EXPECT_EQ(ledger(db), ledger(once->connection()));
      const char* cursors = "SELECT * FROM uso_cursor ORDER BY arquivo";
      EXPECT_EQ(test::rows_of(db, cursors), test::rows_of(once->connection(), cursors));
      sqlite3_commit_hook(db, nullptr, nullptr);
    }
  }
}

// With the key index away, keys told apart in memory leave the rows, their
// ids, the sums and the answers that the key index leaves, whether each source
// is committed on its own or all share one transaction: a key given twice in
// one source, again by a later source with its values or with others, and the
// keys of a refused source given again, after other keys took their row ids
// or not. The table then takes its key index: no key was stored twice.
TEST(GravacaoUso, KeysToldApartInMemoryLeaveWhatTheKeyIndexLeaves) {
  const UsoTokenRow refused = record(999);
  const struct {
    const char* name;
    std::vector<std::vector<UsoTokenRow>> sources;
  } cases[] = {
      {"all new: two whole groups and a tail", {records(0, 40)}},
      {"a key twice inside one group", {with(records(0, 40), 9, record(5, 2))}},
      {"a key of the first group again in the tail", {with(records(0, 40), 37, record(3, 2))}},
      {"a later source gives keys again unchanged", {records(0, 20), records(10, 20)}},
      {"a later source gives keys again with other values",
       {records(0, 20), {record(3, 1), record(17, 2), record(30)}, with(records(40, 20), 5, record(17, 3))}},
      {"a refused source's keys given again", {records(0, 5), with(records(5, 20), 18, refused), records(5, 20)}},
      {"a refused source's keys given again after others took their row ids",
       {records(0, 5), with(records(5, 20), 18, refused), records(100, 20), records(5, 20)}},
  };
  for (const auto& c : cases) {
    for (const bool each_alone : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (each_alone ? ", each source committed alone" : ", one transaction"));
      morvik::test::TempDir dir;
      auto [in_memory, indexed] = two_stores(dir);
      ASSERT_TRUE(in_memory && indexed);
      ASSERT_EQ(in_memory->drop_uso_token_indexes_if_empty(), IndicesRetirados::todos);
      const auto write = [&](Store& store, bool keys_in_memory) {
        test::exec_sql(store.connection(), "CREATE TRIGGER refuse BEFORE INSERT ON uso_token WHEN NEW.chave = '" +
                                               refused.chave + "' BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
        std::vector<std::string> outcomes;
        GravacaoUso gravacao(store);
        if (keys_in_memory) gravacao.chaves_em_memoria();
        for (const auto& source : c.sources) {
          gravacao.gravar(source, {});
          if (each_alone) {
            for (const auto& r : gravacao.confirmar()) outcomes.push_back(outcome(r));
          }
        }
        for (const auto& r : gravacao.confirmar()) outcomes.push_back(outcome(r));
        return outcomes;
      };
      EXPECT_EQ(write(*in_memory, true), write(*indexed, false));
      EXPECT_EQ(ledger(in_memory->connection()), ledger(indexed->connection()));
      // The records of a refused source took their sums back with them.
      EXPECT_EQ(test::rows_of(in_memory->connection(), "SELECT * FROM uso_token_quarto ORDER BY 1, 2, 3, 4"),
                test::rows_of(in_memory->connection(),
                              "SELECT quando / 900000, provedor, modelo, cwd, COUNT(*), SUM(entrada), SUM(saida), "
                              "SUM(cache_lido), SUM(cache_escrito), TOTAL(custo_informado) FROM uso_token "
                              "GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4"));
      ASSERT_TRUE(in_memory->restore_uso_token_indexes());
      EXPECT_EQ(test::rows_of(in_memory->connection(),
                              "SELECT name FROM sqlite_schema WHERE tbl_name = 'uso_token' "
                              "AND type = 'index' ORDER BY name"),
                (std::vector<std::string>{"uso_token_chave", "uso_token_cwd", "uso_token_quando"}));
    }
  }
}

// Two passes on two connections of one file, each dropping the indexes of
// the empty ledger as a first pass does and telling keys apart in memory only
// when it took the key index away itself, then storing records, some of
// them with the same keys, one after the other. Whatever came between them,
// no key is stored twice, and the file opens again with every index.
TEST(GravacaoUso, TwoPassesOnTwoConnectionsStoreEachKeyOnce) {
  const struct {
    const char* name;
    bool reopened_between;  // another connection opened the file (and built the indexes) between the two drops
    bool first_commits_first;
  } cases[] = {
      {"both drop while the ledger is empty, the first commits first", false, true},
      {"both drop while the ledger is empty, the second commits first", false, false},
      {"the indexes came back between the drops", true, true},
      {"the indexes came back between the drops, the second commits first", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    morvik::test::TempDir dir;
    const auto file = dir / "morvik.db";
    auto first = open_store(file);
    auto second = open_store(file);
    ASSERT_TRUE(first && second);
    GravacaoUso first_pass(*first);
    GravacaoUso second_pass(*second);
    const auto drop = [](Store& store, GravacaoUso& pass) {
      const auto dropped = store.drop_uso_token_indexes_if_empty();
      ASSERT_TRUE(dropped);
      if (*dropped == IndicesRetirados::todos) pass.chaves_em_memoria();
    };
    drop(*first, first_pass);
    if (c.reopened_between) {
      ASSERT_TRUE(open_store(file));
    }
    drop(*second, second_pass);
    const auto write = [](GravacaoUso& pass, const std::vector<UsoTokenRow>& rows) {
      pass.gravar(rows, {});
      for (const auto& stored : pass.confirmar()) {
        ASSERT_TRUE(stored.novos) << stored.novos.error().texto;
      }
    };
    if (c.first_commits_first) {
      write(first_pass, records(0, 40));
      write(second_pass, records(20, 40));
    } else {
      write(second_pass, records(20, 40));
      write(first_pass, records(0, 40));
    }
    EXPECT_EQ(test::rows_of(first->connection(), "SELECT COUNT(*), COUNT(DISTINCT chave) FROM uso_token"),
              std::vector<std::string>{"60|60"});
    auto again = open_store(file);
    ASSERT_TRUE(again) << again.error().texto;
    EXPECT_EQ(test::rows_of(again->connection(), "SELECT name FROM sqlite_schema WHERE name = 'uso_token_chave'"),
              std::vector<std::string>{"uso_token_chave"});
  }
}

// A file holding a key twice (two writers told keys apart in memory at once)
// opens: the first row of each key takes its newest row's values, the others
// go with their sums, the log says how many went, and the key index is back.
// What is left is what storing each record in turn leaves, the newest
// written over the first.
TEST(GravacaoUso, AKeyStoredTwiceIsResolvedWhenTheFileOpens) {
  morvik::test::TempDir dir;
  auto [twice, once] = two_stores(dir);
  ASSERT_TRUE(twice && once);
  for (Store* store : {&*twice, &*once}) {
    ASSERT_TRUE(store->ingest_uso_tokens(records(0, 20), {}));
  }
  ASSERT_TRUE(once->ingest_uso_tokens({record(0, 1), record(1, 1), record(2, 1)}, {}));
  // The newer version of keys 0 to 2 stored again, with its sums, as a
  // second writer storing them on its own would have.
  test::exec_sql(twice->connection(),
                 "DROP INDEX uso_token_chave;"
                 "INSERT INTO uso_token SELECT chave, fonte, provedor, modelo, cwd, quando + 1000000, entrada + 1, "
                 "saida, cache_lido, cache_escrito, custo_informado + 0.25 FROM uso_token "
                 "WHERE chave IN ('k0', 'k1', 'k2');"
                 "DELETE FROM uso_token_quarto;"
                 "INSERT INTO uso_token_quarto SELECT quando / 900000, provedor, modelo, cwd, COUNT(*), SUM(entrada), "
                 "SUM(saida), SUM(cache_lido), SUM(cache_escrito), TOTAL(custo_informado) FROM uso_token "
                 "GROUP BY 1, 2, 3, 4");
  twice.reset();
  std::vector<std::string> lines;
  log::set_sink([&](log::Level, std::string_view target, std::string_view text) {
    lines.push_back(std::string(target) + " " + std::string(text));
  });
  auto opened = open_store(dir / "a.db");
  log::set_sink(nullptr);
  ASSERT_TRUE(opened) << opened.error().texto;
  EXPECT_EQ(ledger(opened->connection()), ledger(once->connection()));
  EXPECT_EQ(test::rows_of(opened->connection(), "SELECT name FROM sqlite_schema WHERE name = 'uso_token_chave'"),
            std::vector<std::string>{"uso_token_chave"});
  EXPECT_EQ(lines, (std::vector<std::string>{"app_lib::uso uso: 3 registros com chave repetida removidos de uso_token "
                                             "(ficou o mais recente de cada chave)"}));
}

}  // namespace
}  // namespace morvik::store
