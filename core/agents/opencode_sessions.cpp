#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <system_error>

#include "core/agents/resume.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/caminhos.hpp"

namespace morvik::agents {
namespace {

constexpr std::string_view kNewestSessions =
    "SELECT id, directory FROM session WHERE time_created >= ?1 ORDER BY time_created DESC";

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A text column that holds valid UTF-8 text; anything else is none.
std::optional<std::string> text_column(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  std::string text(bytes == nullptr ? "" : bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> find_opencode_session(const std::filesystem::path& database,
                                                 const std::filesystem::path& folder, std::uint64_t since_ms,
                                                 const std::vector<std::string>& claimed_ids) {
  const std::string& path = database.native();
  if (!is_valid_utf8(path) || path.find('\0') != std::string::npos) return std::nullopt;
  // SQLite opens without O_NONBLOCK: a pipe in the database's place would
  // hold the lookup until something writes to it.
  std::error_code kind_error;
  if (!std::filesystem::is_regular_file(database, kind_error)) return std::nullopt;

  sqlite3* raw_db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw_db, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, CloseDatabase> db(raw_db);
  if (opened != SQLITE_OK) return std::nullopt;
  sqlite3_busy_timeout(db.get(), 5000);

  sqlite3_stmt* raw_statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), kNewestSessions.data(), static_cast<int>(kNewestSessions.size()), &raw_statement,
                         nullptr) != SQLITE_OK) {
    return std::nullopt;
  }
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw_statement);
  // A launch time past the signed range matches no row either way.
  const auto since = static_cast<sqlite3_int64>(
      std::min<std::uint64_t>(since_ms, static_cast<std::uint64_t>(std::numeric_limits<sqlite3_int64>::max())));
  if (sqlite3_bind_int64(statement.get(), 1, since) != SQLITE_OK) return std::nullopt;

  const std::filesystem::path plain_folder = plataforma::path_to_text(folder);
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    const auto id = text_column(statement.get(), 0);
    if (!id) return std::nullopt;
    const auto directory = text_column(statement.get(), 1);
    if (!directory) return std::nullopt;
    if (!same_folder(plataforma::path_to_text(*directory), plain_folder)) continue;
    if (std::ranges::find(claimed_ids, *id) != claimed_ids.end()) continue;
    return id;
  }
  return std::nullopt;
}

}  // namespace morvik::agents
