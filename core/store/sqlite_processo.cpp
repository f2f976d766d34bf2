#include "core/store/sqlite_processo.hpp"

#include <sqlite3.h>

namespace morvik::store {

void configure_sqlite_process() {
  // Refused once SQLite has started: it then keeps its statistics, which
  // costs time and changes no result.
  (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

}  // namespace morvik::store
