#include "core/store/store.hpp"

#include <sqlite3.h>

#include <system_error>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/store/schema.hpp"
#include "core/store/statement.hpp"

namespace morvik::store {

Store& Store::operator=(Store&& other) noexcept {
  if (this != &other) {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// sqlite3_close_v2 finalizes nothing itself but defers the close until every
// statement is gone; every query finalizes its own before returning.
Store::~Store() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

StoreResult<Store> open_connection(const std::string& name) {
  constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  static_assert(kFlags == 0x8046);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, kFlags, nullptr);
  if (rc != SQLITE_OK) {
    Erro error{db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
  }
  Store store(db);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // Debian's SQLite leaves foreign keys off by default; the layout table's
  // reference to its project must hold on every connection.
  int enforced = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &enforced) != SQLITE_OK || enforced != 1) {
    return falha(tr("não foi possível ligar as chaves estrangeiras do banco de dados",
                    "couldn’t turn on the database's foreign keys"));
  }
  if (auto ready = detail::init_schema(db); !ready) return std::unexpected(ready.error());
  return store;
}

StoreResult<Store> open_store(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return falha(ec.message());
  }
  const std::string& name = path.native();
  if (name.find('\0') != std::string::npos || !is_valid_utf8(name)) {
    return falha(tr("caminho do banco de dados inválido", "invalid database path"));
  }
  return open_connection(name);
}

StoreResult<Store> open_store_in_memory() { return open_connection(":memory:"); }

}  // namespace morvik::store
