#include "core/store/sqlite_processo.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/store/store.hpp"

namespace morvik::store {
namespace {

// In a child that starts SQLite afresh, with or without the process settings:
// whether SQLite counted the memory a store and a few rows took.
bool counts_memory(bool configured) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (sqlite3_shutdown() != SQLITE_OK) _exit(2);
    if (configured) configure_sqlite_process();
    auto store = open_store_in_memory();
    if (!store || sqlite3_exec(store->connection(), "CREATE TABLE t (x); INSERT INTO t VALUES (randomblob(9000))",
                               nullptr, nullptr, nullptr) != SQLITE_OK) {
      _exit(3);
    }
    _exit(sqlite3_memory_used() > 0 ? 1 : 0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
  return WEXITSTATUS(status) == 1;
}

TEST(ConfigureSqliteProcess, TurnsOffTheMemoryCountsBeforeTheFirstConnectionAndLaterChangesNothing) {
  EXPECT_TRUE(counts_memory(false));
  EXPECT_FALSE(counts_memory(true));
  // Here SQLite has started already: the call is refused and stores still open.
  auto before = open_store_in_memory();
  ASSERT_TRUE(before);
  configure_sqlite_process();
  EXPECT_TRUE(open_store_in_memory());
}

}  // namespace
}  // namespace morvik::store
