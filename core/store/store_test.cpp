/*
 * Checks what opening a store does to a database file: the schema, settings and seed rows it
 * leaves, the errors it returns, and how old files, reopened files and a second connection behave.
 * Tests named `OpenStore` make their own paths or in-memory stores, while those on `StoreFileTest`
 * start with an open file and have its integrity checked after the handle closes. Expectations
 * often go through raw SQL on the store's own connection, where `rows_of` turns a row into text
 * joined by "|". A change to the tables or seeds therefore has to be matched in these literals.
 */
#include "core/store/store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/store/store_fixture.hpp"

namespace morvik::store {
namespace {

using test::StoreFileTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(OpenStore, FreshFileGetsEveryTableIndexAndSetting) {
  morvik::test::TempDir dir;
  // Neither `a` nor `b` exists yet. SQLite creates a missing file but not its folders, so this
  // path depends on `open_store` making the chain first.
  const auto file = dir / "a" / "b" / "morvik.db";
  auto store = open_store(file);
  ASSERT_TRUE(store) << store.error().texto;
  sqlite3* db = store->connection();

  // `sqlite_sequence` is left out because SQLite makes it by itself for AUTOINCREMENT tables.
  // `ElementsAre` wants the exact list, so a new table must be added here in name order.
  EXPECT_THAT(
      test::rows_of(db,
                    "SELECT name FROM sqlite_schema WHERE type = 'table' AND name != 'sqlite_sequence' "
                    "ORDER BY name"),
      ElementsAre("app_state", "layout", "mission", "open_tab", "pane_request_taken", "pane_session", "preco_modelo",
                  "project", "project_time", "scrollback", "scrollback_size", "task", "uso_aviso", "uso_config",
                  "uso_cursor", "uso_leitura", "uso_plano", "uso_token", "uso_token_quarto"));
  // Indexes that SQLite builds for PRIMARY KEY and UNIQUE have a NULL `sql`, so the filter keeps
  // just those made by CREATE INDEX.
  EXPECT_THAT(test::rows_of(db,
                            "SELECT name || ':' || tbl_name FROM sqlite_schema WHERE type = 'index' AND sql IS "
                            "NOT NULL ORDER BY name"),
              ElementsAre("uso_leitura_recente:uso_leitura", "uso_token_chave:uso_token", "uso_token_cwd:uso_token",
                          "uso_token_quando:uso_token"));
  // WAL mode is recorded in the file, but the next two settings belong to a connection; reading
  // them through another handle would not test what `open_connection` set.
  EXPECT_THAT(test::rows_of(db, "PRAGMA journal_mode"), ElementsAre("wal"));
  EXPECT_THAT(test::rows_of(db, "PRAGMA foreign_keys"), ElementsAre("1"));
  EXPECT_THAT(test::rows_of(db, "PRAGMA busy_timeout"), ElementsAre("5000"));

  // Foreign keys are enforced, not merely declared.
  char* message = nullptr;
  // No project 42 exists in a fresh file, so the insert breaks the reference from `layout` to its
  // project.
  EXPECT_NE(sqlite3_exec(db, "INSERT INTO layout (project_id, json) VALUES (42, '{}')", nullptr, nullptr, &message),
            SQLITE_OK);
  // The text is copied before `sqlite3_free` releases it, and the null check matters because
  // building a `std::string` from a null pointer is undefined.
  EXPECT_THAT(std::string(message ? message : ""), HasSubstr("FOREIGN KEY constraint failed"));
  sqlite3_free(message);

  // The upgrade columns come after the batch's own, in their order.
  EXPECT_THAT(test::rows_of(db, "SELECT group_concat(name, ',') FROM pragma_table_info('mission')"),
              ElementsAre("id,project_id,pedido,estado,agente_maestro,painel_maestro,base_commit,base_branch,"
                          "criada_em,aba_aberta,erro,aviso,dados,anexos,aceite_final"));
  // `group_concat` folds the column names into one row, hence a single expected string that also
  // pins their order.
  EXPECT_THAT(test::rows_of(db, "SELECT group_concat(name, ',') FROM pragma_table_info('task')"),
              ElementsAre("mission_id,id,ordem,titulo,descricao,agente,depende_de,area,aceite,estado,branch,"
                          "worktree,painel,resumo,motivo,commits,dados,pausa_uso,uso_liberado"));

  auto precos = store->list_precos();
  ASSERT_TRUE(precos);
  // Stops the test on a wrong count, since `front` and `back` on an empty vector are undefined.
  ASSERT_EQ(precos->size(), 7u);
  EXPECT_EQ(precos->front(), (Preco{"claude-fable-5-1", 10.0, 50.0, 0.25, 12.5, 1790294400000}));
  EXPECT_EQ(precos->back(), (Preco{"gpt-6-sol", 2.0, 10.0, 0.2, 0.0, 1790294400000}));
  EXPECT_EQ(*store->list_uso_config(), (std::vector<UsoConfig>{{"claude", "assinatura", std::nullopt, 90.0},
                                                               {"codex", "assinatura", std::nullopt, 90.0},
                                                               {"opencode", "api", std::nullopt, 90.0}}));
  // Assigning an error destroys the `Store` held in the result, which closes the connection before
  // the external tool reads the file. `db` dangles from here on.
  store = falha("closed");
  EXPECT_EQ(test::integrity_of(file), "ok\n");
}

TEST(OpenStore, RefusesWhatCannotBeADatabase) {
  morvik::test::TempDir dir;
  morvik::test::write_file(dir / "blocker", "a file where a folder should be");
  // The content must not be empty: SQLite takes a zero-length file for a new database. It also
  // reads the header lazily, so the refusal comes from the schema set-up, not from
  // `sqlite3_open_v2`.
  morvik::test::write_file(dir / "garbage.db", std::string(4096, 'x'));
  // Each case fails at a different step: creating folders, reading the file, checking the name.
  // The NUL path gives its length, 6, because a plain literal would end at "a"; `c_str()` would be
  // cut the same way and name another file.
  const struct {
    const char* name;
    std::filesystem::path path;
    const char* message;
  } cases[] = {
      {"folder cannot be created", dir / "blocker" / "sub" / "morvik.db", "Not a directory"},
      {"file is not a database", dir / "garbage.db", "file is not a database"},
      {"path with a NUL", dir / std::string("a\0b.db", 6), "caminho do banco de dados inválido"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = open_store(c.path);
    ASSERT_FALSE(store);
    EXPECT_THAT(store.error().texto, HasSubstr(c.message));
  }
}

// Each `:memory:` connection has a database of its own, so a project added to the first must not
// show in the second, while both get the seeds.
TEST(OpenStore, InMemoryDatabasesArePrivateAndSeeded) {
  auto first = open_store_in_memory();
  auto second = open_store_in_memory();
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->upsert_project("/srv/only-in-first"));
  EXPECT_EQ(*first->count_projects(), 1);
  EXPECT_EQ(*second->count_projects(), 0);
  EXPECT_EQ(second->list_precos()->size(), 7u);
  EXPECT_EQ(second->list_uso_config()->size(), 3u);
  EXPECT_THAT(test::rows_of(first->connection(), "PRAGMA foreign_keys"), ElementsAre("1"));
}

TEST_F(StoreFileTest, SecondHandleAndReopenChangeNoData) {
  ASSERT_TRUE(store().upsert_project("/srv/app"));
  ASSERT_TRUE(store().set_app_state("k", "v"));
  // This runs the schema set-up again on a file that the first handle still holds open.
  auto other = open_store(file());
  ASSERT_TRUE(other) << other.error().texto;
  EXPECT_EQ(*other->get_app_state("k"), "v");
  ASSERT_TRUE(other->set_app_state("k", "w"));
  EXPECT_EQ(*store().get_app_state("k"), "w");
  // Compares whole rows, so a reopen that touched any column of the project would show.
  const auto before = rows("SELECT * FROM project");
  reopen();
  EXPECT_EQ(rows("SELECT * FROM project"), before);
  EXPECT_EQ(store().list_precos()->size(), 7u);
}

// Seeding must fill in missing rows without overwriting present ones: with one of 7 prices edited
// and one deleted, 6 remain, and reopening brings back 7 with the edit intact.
TEST_F(StoreFileTest, SeedsKeepUserEditsAndComeBackWhenDeleted) {
  ASSERT_TRUE(store().save_preco({"claude-sonnet-5", 3.0, 15.0, 0.3, 3.75, 1}));
  ASSERT_TRUE(store().save_uso_config({"codex", "api", 20.0, 80.0}));
  sql("DELETE FROM preco_modelo WHERE modelo = 'gpt-6-luna'");
  sql("DELETE FROM uso_config WHERE provedor = 'opencode'");
  reopen();
  auto precos = *store().list_precos();
  ASSERT_EQ(precos.size(), 7u);
  EXPECT_EQ(precos[3], (Preco{"claude-sonnet-5", 3.0, 15.0, 0.3, 3.75, 1}));
  EXPECT_EQ(precos[5], (Preco{"gpt-6-luna", 0.1, 0.5, 0.01, 0.0, 1790294400000}));
  EXPECT_EQ(*store().list_uso_config(), (std::vector<UsoConfig>{{"claude", "assinatura", std::nullopt, 90.0},
                                                                {"codex", "api", 20.0, 80.0},
                                                                {"opencode", "api", std::nullopt, 90.0}}));
}

// A file as an earlier version left it: tables without the later columns,
// and one mission column ("aviso") that an intermediate version had added.
TEST(OpenStore, OldFileGainsOnlyTheMissingColumnsInOrder) {
  morvik::test::TempDir dir;
  const auto file = dir / "old.db";
  // `mission` has `aviso` but no `erro`, so the upgrade has to look at each column rather than
  // assume that a later one implies the earlier ones.
  test::write_raw_file(file, R"sql(
    CREATE TABLE project (id INTEGER PRIMARY KEY, name TEXT NOT NULL, path TEXT NOT NULL UNIQUE,
                          last_opened INTEGER NOT NULL);
    CREATE TABLE mission (id INTEGER PRIMARY KEY AUTOINCREMENT, project_id INTEGER NOT NULL, pedido TEXT NOT NULL,
                          estado TEXT NOT NULL, agente_maestro TEXT NOT NULL, painel_maestro TEXT, base_commit TEXT,
                          base_branch TEXT, criada_em INTEGER NOT NULL, aba_aberta INTEGER NOT NULL, aviso TEXT);
    CREATE TABLE task (mission_id INTEGER NOT NULL, id INTEGER NOT NULL, ordem INTEGER NOT NULL,
                       titulo TEXT NOT NULL, descricao TEXT NOT NULL, agente TEXT NOT NULL, depende_de TEXT NOT NULL,
                       area TEXT NOT NULL, aceite TEXT, estado TEXT NOT NULL, branch TEXT, worktree TEXT, painel TEXT,
                       resumo TEXT, motivo TEXT, commits TEXT NOT NULL, PRIMARY KEY (mission_id, id));
    CREATE TABLE uso_cursor (arquivo TEXT PRIMARY KEY, offset INTEGER NOT NULL, tamanho INTEGER NOT NULL,
                             mtime INTEGER NOT NULL);
    INSERT INTO project VALUES (1, 'app', '/srv/app', 4);
    INSERT INTO mission VALUES (1, 1, 'faça', 'executando', 'claude', NULL, NULL, NULL, 10, 1, 'cuidado');
    INSERT INTO task VALUES (1, 1, 0, 't', 'd', 'codex', '[]', '[]', NULL, 'aguardando', NULL, NULL, NULL, NULL,
                             NULL, '[]');
    INSERT INTO uso_cursor VALUES ('/log', 10, 20, 30);
  )sql");

  // The store closes at the end of each pass. The second pass matters because SQLite refuses to
  // add a column that already exists.
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open == 0 ? "first open upgrades" : "second open changes nothing");
    auto store = open_store(file);
    ASSERT_TRUE(store) << store.error().texto;
    sqlite3* db = store->connection();
    EXPECT_THAT(test::rows_of(db, "SELECT group_concat(name, ',') FROM pragma_table_info('project')"),
                ElementsAre("id,name,path,last_opened,nickname"));
    // Added columns go to the end of the table, so `aviso` precedes `erro` here but follows it in
    // a fresh file. SQL that relies on column position would differ between the two.
    EXPECT_THAT(test::rows_of(db, "SELECT group_concat(name, ',') FROM pragma_table_info('mission')"),
                ElementsAre("id,project_id,pedido,estado,agente_maestro,painel_maestro,base_commit,base_branch,"
                            "criada_em,aba_aberta,aviso,erro,dados,anexos,aceite_final"));
    EXPECT_THAT(test::rows_of(db, "SELECT group_concat(name, ',') FROM pragma_table_info('task')"),
                ElementsAre("mission_id,id,ordem,titulo,descricao,agente,depende_de,area,aceite,estado,branch,"
                            "worktree,painel,resumo,motivo,commits,dados,pausa_uso,uso_liberado"));
    EXPECT_THAT(test::rows_of(db, "SELECT nickname FROM project"), ElementsAre("NULL"));
    EXPECT_THAT(test::rows_of(db, "SELECT aviso, erro, dados, anexos, aceite_final FROM mission"),
                ElementsAre("cuidado|NULL|NULL|NULL|NULL"));
    // Rows older than a column read its default: 0 for `uso_liberado`, NULL for the others.
    EXPECT_THAT(test::rows_of(db, "SELECT dados, pausa_uso, uso_liberado FROM task"), ElementsAre("NULL|NULL|0"));
    EXPECT_EQ(*store->get_uso_cursor("/log"), (UsoCursorRow{"/log", 10, 20, 30, std::nullopt}));
    EXPECT_EQ(store->get_project(1)->value().name, "app");
  }
  EXPECT_EQ(test::integrity_of(file), "ok\n");
}

TEST_F(StoreFileTest, AValueOfTheWrongClassNamesTheColumnAndReturnsNothing) {
  // TEXT affinity does not convert a BLOB, so `x'00ff'` is stored as one. Row 'a' is valid, yet
  // the whole list must fail rather than come back short.
  sql("INSERT INTO uso_plano (provedor, plano, lido_em) VALUES ('a', 'p', 1), ('b', x'00ff', 2)");
  auto planos = store().list_uso_planos();
  ASSERT_FALSE(planos);
  // The index counts result columns from 0, so `plano`, after `provedor`, is 1.
  EXPECT_EQ(planos.error().texto, "invalid column type Blob at index: 1, name: plano");
}

TEST_F(StoreFileTest, AWriterWaitsForTheLockThenFailsAndWritesNothing) {
  auto other = open_store(file());
  ASSERT_TRUE(other);
  // Takes the write lock at once without writing anything, and holds it until the ROLLBACK below.
  test::exec_sql(other->connection(), "BEGIN IMMEDIATE");
  // Blocks for about five seconds, the busy timeout set in `open_connection`, before SQLite gives
  // up.
  auto inserted = store().insert_uso_leituras({{"claude", "5h", "5h", 1, std::nullopt, 300, 1}});
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error().texto, "database is locked");
  test::exec_sql(other->connection(), "ROLLBACK");
  // With the lock released, an empty result shows that the failed insert left no row behind.
  EXPECT_TRUE(store().latest_uso_leituras()->empty());
  // The handle stays usable after the failure.
  EXPECT_TRUE(store().insert_uso_leituras({{"claude", "5h", "5h", 1, std::nullopt, 300, 1}}));
}

}  // namespace
}  // namespace morvik::store
