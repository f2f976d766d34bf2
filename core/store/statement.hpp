#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/base/erro.hpp"

// The thin layer between the store's queries and SQLite: one prepared
// statement, its positional parameters and the strict column reads.
namespace morvik::store::detail {

// A byte string bound as a BLOB (an empty one stays a BLOB, never NULL).
struct Blob {
  std::string_view bytes;
};

// One positional parameter. Optional values bind as NULL when absent.
class Param {
 public:
  Param(std::nullptr_t) {}
  Param(std::int64_t v) : value_(v) {}
  Param(int v) : value_(static_cast<std::int64_t>(v)) {}
  Param(double v) : value_(v) {}
  Param(std::string_view v) : value_(v) {}
  Param(const std::string& v) : value_(std::string_view(v)) {}
  Param(const char* v) : value_(std::string_view(v)) {}
  Param(Blob v) : value_(v) {}
  Param(const std::optional<std::string>& v) {
    if (v) value_ = std::string_view(*v);
  }
  Param(const std::optional<std::int64_t>& v) {
    if (v) value_ = *v;
  }
  Param(const std::optional<double>& v) {
    if (v) value_ = *v;
  }

  using Value = std::variant<std::monostate, std::int64_t, double, std::string_view, Blob>;
  const Value& value() const { return value_; }

 private:
  Value value_;
};

// The message of the last failure on a connection.
Erro sqlite_error(sqlite3* db);

// The answer of a single-row read that found nothing. Kept apart from real
// failures so each query can decide whether none is an error.
inline constexpr std::string_view kNoRows = "query returned no rows";

class Statement {
 public:
  // Prepares one statement; the text must hold exactly one (blanks may follow).
  static Resultado<Statement> prepare(sqlite3* db, std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  // Binds every parameter; the count must match the statement's ?N parameters.
  Resultado<void> bind(std::span<const Param> params);
  Resultado<void> bind(std::initializer_list<Param> params) { return bind(std::span(params.begin(), params.size())); }
  // As `bind`, without copying texts and blobs: the caller keeps them alive
  // and unchanged until the statement is reset. For batches of many rows.
  Resultado<void> bind_borrowed(std::span<const Param> params);
  Resultado<void> bind_borrowed(std::initializer_list<Param> params) {
    return bind_borrowed(std::span(params.begin(), params.size()));
  }

  // Makes a statement that ran ready to run again with new parameters, so a
  // batch prepares each of its statements once per call, not once per row.
  void reset();

  // Advances: true with a row to read, false at the end.
  Resultado<bool> step();

  // Runs a statement that must yield no row to its end; returns the changed rows.
  Resultado<std::int64_t> execute();

  // Strict reads of column `i` of the current row. Each names the column on failure.
  Resultado<std::int64_t> integer(int i) const;
  Resultado<std::int64_t> integer_in(int i, std::int64_t min, std::int64_t max) const;
  Resultado<std::optional<std::int64_t>> optional_integer(int i) const;
  Resultado<double> real(int i) const;
  Resultado<std::optional<double>> optional_real(int i) const;
  Resultado<std::string> text(int i) const;
  // As `text`, without a copy: valid until the next step or reset.
  Resultado<std::string_view> text_view(int i) const;
  Resultado<std::optional<std::string>> optional_text(int i) const;
  Resultado<bool> flag(int i) const;
  Resultado<std::string> blob(int i) const;

  // "invalid column type Null at index: 6, name: depende_de" style text.
  Erro wrong_type(int i) const;
  // A value of column `i` that failed to convert, with the reason.
  Erro conversion_error(int i, std::string_view reason) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  int type_of(int i) const { return sqlite3_column_type(stmt_, i); }
  Resultado<void> bind_with(std::span<const Param> params, sqlite3_destructor_type keep);

  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// Prepare + bind + execute of one writing statement.
Resultado<std::int64_t> execute(sqlite3* db, std::string_view sql, std::span<const Param> params);
inline Resultado<std::int64_t> execute(sqlite3* db, std::string_view sql, std::initializer_list<Param> params = {}) {
  return execute(db, sql, std::span(params.begin(), params.size()));
}

// Runs a text of several statements without parameters; rows are ignored.
// The first failing statement stops the batch; earlier ones stay done.
Resultado<void> execute_batch(sqlite3* db, std::string_view sql);

// Prepares, binds and maps every row with `map(const Statement&)`.
template <typename Map>
auto query_all(sqlite3* db, std::string_view sql, std::initializer_list<Param> params, Map map)
    -> Resultado<std::vector<typename std::invoke_result_t<Map, const Statement&>::value_type>> {
  using Row = typename std::invoke_result_t<Map, const Statement&>::value_type;
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind(params); !bound) return std::unexpected(bound.error());
  std::vector<Row> rows;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return std::unexpected(has_row.error());
    if (!*has_row) return rows;
    auto row = map(*stmt);
    if (!row) return std::unexpected(row.error());
    rows.push_back(std::move(*row));
  }
}

// Prepares, binds and maps the first row; none when the statement yields no row.
template <typename Map>
auto query_optional(sqlite3* db, std::string_view sql, std::initializer_list<Param> params, Map map)
    -> Resultado<std::optional<typename std::invoke_result_t<Map, const Statement&>::value_type>> {
  using Row = typename std::invoke_result_t<Map, const Statement&>::value_type;
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind(params); !bound) return std::unexpected(bound.error());
  auto has_row = stmt->step();
  if (!has_row) return std::unexpected(has_row.error());
  if (!*has_row) return std::optional<Row>{};
  auto row = map(*stmt);
  if (!row) return std::unexpected(row.error());
  return std::optional<Row>(std::move(*row));
}

// As `query_optional`, with no row being the no-row error.
template <typename Map>
auto query_one(sqlite3* db, std::string_view sql, std::initializer_list<Param> params, Map map)
    -> Resultado<typename std::invoke_result_t<Map, const Statement&>::value_type> {
  auto row = query_optional(db, sql, params, map);
  if (!row) return std::unexpected(row.error());
  if (!*row) return falha(std::string(kNoRows));
  return std::move(**row);
}

// BEGIN ... COMMIT around `body`. When the body or the COMMIT fails and the
// connection is still inside the transaction it is rolled back; the first
// error is returned, never the rollback's own.
enum class Begin { deferred, immediate };

template <typename Body>
auto in_transaction(sqlite3* db, Begin begin, Body body) -> decltype(body()) {
  using Result = decltype(body());
  if (auto started = execute_batch(db, begin == Begin::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"); !started) {
    return Result(std::unexpect, started.error());
  }
  auto rollback_if_open = [db] {
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  };
  Result result = body();
  if (!result) {
    rollback_if_open();
    return result;
  }
  if (auto committed = execute_batch(db, "COMMIT"); !committed) {
    rollback_if_open();
    return Result(std::unexpect, committed.error());
  }
  return result;
}

}  // namespace morvik::store::detail
