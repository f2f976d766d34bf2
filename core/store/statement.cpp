/*
 * Wraps SQLite prepared statements so that failures come back as error values and columns are read
 * without silent conversion. A Statement is prepared, bound and stepped; while step returns true,
 * the typed readers may be used on the current row. Views from text_view last only until the
 * statement moves on. The free functions at the end cover the whole cycle: execute runs one
 * statement with parameters, and execute_batch runs a script without any.
 */
#include "core/store/statement.hpp"

#include <fmt/format.h>

#include "core/base/utf8.hpp"

namespace morvik::store::detail {
namespace {

// The words end up in error messages that callers compare literally. NULL falls under the default.
const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

bool only_blanks(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// A non-null pointer for empty blobs: SQLite binds a null pointer as NULL.
constexpr char kEmpty[1] = {0};

}  // namespace

// Reads the message of the connection's latest call, so it must be taken before another call on
// the same connection replaces it.
Erro sqlite_error(sqlite3* db) { return Erro{sqlite3_errmsg(db)}; }

// Accepts exactly one statement. The length is passed along, so the SQL need not end in a zero
// byte.
Resultado<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
    return std::unexpected(sqlite_error(db));
  }
  // SQLite reports success with no statement when the text holds just blanks or comments.
  if (stmt == nullptr) return falha("empty statement");
  // Takes ownership before the tail is checked, so the early return below still finalizes the
  // statement.
  Statement result(db, stmt);
  // The tail starts after the first statement and its semicolon. "SELECT 1; " passes, while
  // "SELECT 1; SELECT 2" is refused, and so is a comment after the semicolon.
  if (!only_blanks(std::string_view(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail)))) {
    return falha("more than one statement given where one was expected");
  }
  return result;
}

// The source gives up its pointer, so the statement is finalized once.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

// SQLite copies text and blobs during the call, so the parameters may go away right after it.
Resultado<void> Statement::bind(std::span<const Param> params) { return bind_with(params, SQLITE_TRANSIENT); }

// Nothing is copied: the caller's text and blobs must stay alive and unchanged until they are
// bound anew, cleared by reset or the statement is destroyed.
Resultado<void> Statement::bind_borrowed(std::span<const Param> params) { return bind_with(params, SQLITE_STATIC); }

Resultado<void> Statement::bind_with(std::span<const Param> params, sqlite3_destructor_type keep) {
  // This is the highest parameter number, so a ?1 used twice still takes one value.
  const int expected = sqlite3_bind_parameter_count(stmt_);
  if (static_cast<int>(params.size()) != expected) {
    return falha(fmt::format("wrong number of parameters: {} given, the statement takes {}", params.size(), expected));
  }
  // SQLite numbers parameters from 1, but columns, as in the readers below, from 0.
  int index = 1;
  for (const Param& param : params) {
    int rc = SQLITE_OK;
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) {
            rc = sqlite3_bind_null(stmt_, index);
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            rc = sqlite3_bind_int64(stmt_, index, v);
          } else if constexpr (std::is_same_v<V, double>) {
            rc = sqlite3_bind_double(stmt_, index, v);
          } else if constexpr (std::is_same_v<V, std::string_view>) {
            rc = sqlite3_bind_text64(stmt_, index, v.empty() ? kEmpty : v.data(), v.size(), keep, SQLITE_UTF8);
          } else {
            rc = sqlite3_bind_blob64(stmt_, index, v.bytes.empty() ? kEmpty : v.bytes.data(), v.bytes.size(), keep);
          }
        },
        param.value());
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db_));
    ++index;
  }
  return {};
}

// SQLite keeps the bindings through a reset, so they are cleared separately; that also drops
// pointers left by bind_borrowed. The result of the reset is ignored because it repeats a failure
// step has already returned.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// True means a row is ready to read, false that the statement has finished.
Resultado<bool> Statement::step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return std::unexpected(sqlite_error(db_));
  }
}

Resultado<std::int64_t> Statement::execute() {
  auto has_row = step();
  if (!has_row) return std::unexpected(has_row.error());
  if (*has_row) return falha("the statement returned rows where none were expected");
  // The count has a meaning after INSERT, UPDATE or DELETE. After other statements SQLite still
  // reports the last of those.
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

Erro Statement::wrong_type(int i) const {
  return Erro{fmt::format("invalid column type {} at index: {}, name: {}", type_name(type_of(i)), i,
                          sqlite3_column_name(stmt_, i))};
}

// For a column whose type is right but whose content cannot be used.
Erro Statement::conversion_error(int i, std::string_view reason) const {
  return Erro{fmt::format("conversion error from type {} at index: {}, name: {}: {}", type_name(type_of(i)), i,
                          sqlite3_column_name(stmt_, i), reason)};
}

// The type is checked first because SQLite would convert instead: the text '80' would read as 80
// and NULL as 0.
Resultado<std::int64_t> Statement::integer(int i) const {
  if (type_of(i) != SQLITE_INTEGER) return std::unexpected(wrong_type(i));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
}

// Both ends belong to the range: with 0 to 65535, 65535 passes and 65536 fails. A wrong type keeps
// its own error.
Resultado<std::int64_t> Statement::integer_in(int i, std::int64_t min, std::int64_t max) const {
  auto value = integer(i);
  if (value && (*value < min || *value > max)) {
    return falha(
        fmt::format("integer {} out of range at index: {}, name: {}", *value, i, sqlite3_column_name(stmt_, i)));
  }
  return value;
}

Resultado<std::optional<std::int64_t>> Statement::optional_integer(int i) const {
  if (type_of(i) == SQLITE_NULL) return std::optional<std::int64_t>{};
  auto value = integer(i);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::int64_t>(*value);
}

Resultado<double> Statement::real(int i) const {
  const int type = type_of(i);
  if (type == SQLITE_FLOAT) return sqlite3_column_double(stmt_, i);
  // Whole numbers may be stored as integers, so these are taken too; beyond 2^53 the conversion
  // can round.
  if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, i));
  return std::unexpected(wrong_type(i));
}

Resultado<std::optional<double>> Statement::optional_real(int i) const {
  if (type_of(i) == SQLITE_NULL) return std::optional<double>{};
  auto value = real(i);
  if (!value) return std::unexpected(value.error());
  return std::optional<double>(*value);
}

Resultado<std::string> Statement::text(int i) const {
  auto value = text_view(i);
  if (!value) return std::unexpected(value.error());
  return std::string(*value);
}

// Points into SQLite's own memory, which is valid until the next step, reset or finalize. Use text
// to keep the value longer.
Resultado<std::string_view> Statement::text_view(int i) const {
  if (type_of(i) != SQLITE_TEXT) return std::unexpected(wrong_type(i));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  // The length comes from SQLite, so zero bytes inside the text are kept. It is asked for after
  // the text, so that it counts the UTF-8 form.
  const std::string_view value(bytes == nullptr ? "" : bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
  if (!is_valid_utf8(value)) return std::unexpected(conversion_error(i, "invalid UTF-8"));
  return value;
}

Resultado<std::optional<std::string>> Statement::optional_text(int i) const {
  if (type_of(i) == SQLITE_NULL) return std::optional<std::string>{};
  auto value = text(i);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string>(std::move(*value));
}

// Any integer but 0 is true; NULL is an error, not false.
Resultado<bool> Statement::flag(int i) const {
  auto value = integer(i);
  if (!value) return std::unexpected(value.error());
  return *value != 0;
}

Resultado<std::string> Statement::blob(int i) const {
  if (type_of(i) != SQLITE_BLOB) return std::unexpected(wrong_type(i));
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
  // SQLite gives a null pointer for an empty blob, which std::string must not receive.
  return std::string(bytes == nullptr ? "" : bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
}

Resultado<std::int64_t> execute(sqlite3* db, std::string_view sql, std::span<const Param> params) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind(params); !bound) return std::unexpected(bound.error());
  return stmt->execute();
}

// Runs the statements in turn and stops at the first failure. No transaction is opened here, so
// what earlier statements did is not undone by this function.
Resultado<void> execute_batch(sqlite3* db, std::string_view sql) {
  const char* next = sql.data();
  const char* end = sql.data() + sql.size();
  while (next < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &raw, &tail) != SQLITE_OK) {
      return std::unexpected(sqlite_error(db));
    }
    // Moved on before the check for an empty statement, or blanks at the end of the script would
    // loop forever.
    next = tail;
    if (raw == nullptr) continue;  // blanks or a comment between statements
    int rc;
    // Rows are discarded, but stepping has to go on until the statement is done.
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      // Copied before finalize, which is itself a call on the connection and could change the
      // message.
      Erro error = sqlite_error(db);
      sqlite3_finalize(raw);
      return std::unexpected(std::move(error));
    }
    sqlite3_finalize(raw);
  }
  return {};
}

}  // namespace morvik::store::detail
