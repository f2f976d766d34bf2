#include "core/store/checkpoint_paralelo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/store/store_fixture.hpp"

namespace morvik::store {
namespace {

class CheckpointParaleloTest : public test::StoreFileTest {};

// The writer alone would not copy its journal back for a long while (its
// threshold is far off): the pages it commits reach the database file anyway,
// and afterwards the writer has its own threshold again.
TEST_F(CheckpointParaleloTest, CopiesTheJournalBackForTheWriterAndGivesItsThresholdBack) {
  sql("PRAGMA wal_autocheckpoint = 100000");
  const auto before = std::filesystem::file_size(file());
  {
    CheckpointParalelo checkpoints(store());
    // About 1,500 pages in three commits.
    for (int commit = 0; commit < 3; ++commit) {
      sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
          "INSERT INTO scrollback SELECT 'p" +
          std::to_string(commit) + "-' || i, randomblob(3000) FROM n");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::filesystem::file_size(file()) < before + 4'000'000 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(std::filesystem::file_size(file()), before + 4'000'000);
  }
  EXPECT_EQ(rows("PRAGMA wal_autocheckpoint"), std::vector<std::string>{"100000"});
  EXPECT_EQ(rows("SELECT count(*) FROM scrollback"), std::vector<std::string>{"1500"});
}

}  // namespace
}  // namespace morvik::store
