/*
 * Builds a small SQLite file for tests to fill with sessions and messages. The constructor creates
 * the schema, the insert methods add rows that may lack a directory or data, and `exec` runs other
 * SQL on the same connection. Failures are reported as test expectations, not returned.
 */
#pragma once
// Test fixture: an OpenCode-like database with the two tables the reader
// queries, written through its own connection.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

namespace morvik::test {}

namespace morvik::usage::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// Owns the connection for its whole life; each insert finalizes its statement, since an open one
// would keep `sqlite3_close` from closing.
class OpencodeDb {
 public:
  explicit OpencodeDb(const std::filesystem::path& file) {
    // SQLite creates a missing file but not its folders.
    std::filesystem::create_directories(file.parent_path());
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    exec(
        "CREATE TABLE session (id TEXT PRIMARY KEY, directory TEXT);"
        "CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT, data TEXT);");
  }
  ~OpencodeDb() { sqlite3_close(db_); }
  // A copy would close the same connection twice.
  OpencodeDb(const OpencodeDb&) = delete;
  OpencodeDb& operator=(const OpencodeDb&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    // SQLite allocates the error text, so SQLite must free it; null is accepted.
    sqlite3_free(message);
  }

  // A repeated `id` breaks the primary key and fails the expectation, unlike in `message`.
  void session(const std::string& id, const std::optional<std::string>& directory) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO session (id, directory) VALUES (?1, ?2)", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    // A parameter left unbound is stored as NULL.
    if (directory) sqlite3_bind_text(stmt, 2, directory->c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
  }

  // `data` NULL when absent.
  void message(const std::string& id, const std::string& session_id, const std::optional<std::string>& data) {
    sqlite3_stmt* stmt = nullptr;
    // Reusing an `id` replaces the row, so a test can change a message already written.
    sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO message (id, session_id, data) VALUES (?1, ?2, ?3)", -1, &stmt,
                       nullptr);
    sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, session_id.c_str(), -1, SQLITE_TRANSIENT);
    if (data) sqlite3_bind_text(stmt, 3, data->c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
  }

  // An assistant message's data.
  static std::string assistant(std::int64_t created, std::int64_t input, const std::string& extra = "") {
    // `extra` lands after the "tokens" object, inside the outer one, so it must begin with a
    // comma, as in `,"cost":1`.
    return R"({"role":"assistant","modelID":"m","time":{"created":)" + std::to_string(created) +
           R"(},"tokens":{"input":)" + std::to_string(input) + R"(,"output":3,"cache":{"read":2,"write":1}})" + extra +
           "}";
  }

  // Still owned here; callers must not close it.
  sqlite3* connection() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace morvik::usage::test
