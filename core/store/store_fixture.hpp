#pragma once
// Shared by the store's tests: a database file in a temp folder, raw SQL on
// it, and the file's integrity checked by the sqlite3 tool after each test.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "core/store/store.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::store::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// Runs SQL on a connection and fails the test when it fails.
inline void exec_sql(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  ASSERT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\n" << sql;
  sqlite3_free(message);
}

// A database file made by raw SQL alone, as an older build left it.
inline void write_raw_file(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  exec_sql(raw, sql);
  sqlite3_close(raw);
}

// `uso_token` as files made before its key index have it: the key is the
// table's primary key.
inline constexpr const char* kUsoTokenComChavePrimaria =
    "CREATE TABLE uso_token (chave TEXT PRIMARY KEY, fonte TEXT NOT NULL, provedor TEXT NOT NULL, modelo TEXT NOT "
    "NULL, cwd TEXT NOT NULL, quando INTEGER NOT NULL, entrada INTEGER NOT NULL, saida INTEGER NOT NULL, cache_lido "
    "INTEGER NOT NULL, cache_escrito INTEGER NOT NULL, custo_informado REAL)";

// Every row of a query, its columns joined by "|" (NULL as "NULL").
inline std::vector<std::string> rows_of(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i > 0) row += "|";
      const auto* text = sqlite3_column_text(stmt, i);
      row += text == nullptr ? "NULL" : reinterpret_cast<const char*>(text);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

inline std::string integrity_of(const std::filesystem::path& file) {
  auto result = morvik::test::run_process({"/usr/bin/sqlite3", file.string(), "PRAGMA integrity_check"});
  return result.out + result.err;
}

class StoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_store(file());
    ASSERT_TRUE(opened) << opened.error().texto;
    store_.emplace(std::move(*opened));
  }

  void TearDown() override {
    store_.reset();
    if (std::filesystem::exists(file())) {
      EXPECT_EQ(integrity_of(file()), "ok\n");
    }
  }

  std::filesystem::path file() const { return dir_ / "dados" / "morvik.db"; }
  Store& store() { return *store_; }
  sqlite3* db() { return store_->connection(); }
  void sql(const std::string& text) { exec_sql(db(), text); }
  std::vector<std::string> rows(const std::string& text) { return rows_of(db(), text); }

  // Closes and opens the file again, running the whole set-up once more.
  void reopen() {
    store_.reset();
    auto opened = open_store(file());
    ASSERT_TRUE(opened) << opened.error().texto;
    store_.emplace(std::move(*opened));
  }

  morvik::test::TempDir dir_;
  std::optional<Store> store_;
};

}  // namespace morvik::store::test
