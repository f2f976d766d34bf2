/*
 * Runs the data migration against real files in a temporary folder that stands for the roaming
 * data folder. Each test lays out files under the former or current names, calls
 * migrar_dados_antigos, and checks what is on disk afterwards. The fixture also captures log
 * output, because a skipped or removed entry shows itself there and not in a return value.
 */
#include "desktop/dados/migracao.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/log.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::dados {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so roaming_ and warnings_ start empty every time.
// Within one test warnings_ keeps growing across calls to the migration.
class Migracao : public ::testing::Test {
 protected:
  void SetUp() override {
    // The level is dropped, so a message of any level lands in warnings_; an empty list means
    // nothing was logged at all. Entries read as target, a space, then the message.
    log::set_sink([this](log::Level, std::string_view target, std::string_view message) {
      std::lock_guard lock(mutex_);
      warnings_.push_back(std::string(target) + " " + std::string(message));
    });
  }
  // The sink holds a pointer to this fixture and must be removed before the fixture is destroyed.
  void TearDown() override { log::set_sink(nullptr); }

  fs::path former() const { return roaming_ / "com.zandoreth.app"; }
  fs::path current() const { return roaming_ / "com.morvik.app"; }

  test::TempDir roaming_;
  std::mutex mutex_;
  std::vector<std::string> warnings_;
};

// Two steps meet here: the entries move to the current folder first, and the database is renamed
// there afterwards. The sessions folder moves whole, while the former hook script moves and is
// then deleted. The second call finds neither the former folder nor a former database, so it
// changes nothing and logs nothing.
TEST_F(Migracao, MovesTheFormerDataFolderAndRenamesTheDatabase) {
  test::write_file(former() / "zandoreth.db", "db");
  test::write_file(former() / "zandoreth.db-wal", "wal");
  test::write_file(former() / "sessions" / "p1.missao.json", "{}");
  test::write_file(former() / "hooks" / "zandoreth-hook.sh", "#!/bin/sh");

  migrar_dados_antigos(roaming_.path());

  EXPECT_FALSE(fs::exists(former()));
  EXPECT_EQ(test::read_file(current() / "morvik.db"), "db");
  EXPECT_EQ(test::read_file(current() / "morvik.db-wal"), "wal");
  EXPECT_EQ(test::read_file(current() / "sessions" / "p1.missao.json"), "{}");
  EXPECT_FALSE(fs::exists(current() / "zandoreth.db"));
  EXPECT_FALSE(fs::exists(current() / "morvik.db-shm"));
  EXPECT_FALSE(fs::exists(current() / "hooks" / "zandoreth-hook.sh"));
  EXPECT_TRUE(warnings_.empty());

  migrar_dados_antigos(roaming_.path());
  EXPECT_EQ(test::read_file(current() / "morvik.db"), "db");
  EXPECT_TRUE(warnings_.empty());
}

// Because sessions exists on both sides, the whole folder stays behind with one warning, while
// modelos.json still moves. The former folder is then not empty, so the closing fs::remove cannot
// delete it.
TEST_F(Migracao, CollisionKeepsBothAndWarns) {
  test::write_file(former() / "sessions" / "old.json", "old");
  test::write_file(former() / "modelos.json", "former");
  test::write_file(current() / "sessions" / "new.json", "new");

  migrar_dados_antigos(roaming_.path());

  EXPECT_EQ(test::read_file(former() / "sessions" / "old.json"), "old");
  EXPECT_FALSE(fs::exists(current() / "sessions" / "old.json")) << "folders are never merged";
  EXPECT_EQ(test::read_file(current() / "sessions" / "new.json"), "new");
  EXPECT_EQ(test::read_file(current() / "modelos.json"), "former");
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "app_lib::migracao migração: " + (current() / "sessions").string() +
                              " já existe, o arquivo antigo fica em " + former().string());
}

// The former folder does not exist here, so these cases exercise the rename inside the data folder
// and its dev subfolder. The first two return early: one because morvik.db is already there, the
// other because zandoreth.db is missing.
TEST_F(Migracao, DatabaseRenames) {
  const struct {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
  } cases[] = {
      {"current database wins",
       {"zandoreth.db", "zandoreth.db-wal", "morvik.db"},
       {"zandoreth.db", "zandoreth.db-wal", "morvik.db"}},
      {"companion without database stays", {"zandoreth.db-wal"}, {"zandoreth.db-wal"}},
      {"some companions", {"zandoreth.db", "zandoreth.db-shm"}, {"morvik.db", "morvik.db-shm"}},
      {"a stale current companion gives way to the former one",
       {"zandoreth.db", "zandoreth.db-wal", "morvik.db-wal"},
       {"morvik.db", "morvik.db-wal"}},
      {"a stale current companion with no former one goes", {"zandoreth.db", "morvik.db-shm"}, {"morvik.db"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The outer folder has to come first: its remove_all also wipes dev, which would delete files
    // already laid out there if the order were reversed.
    for (const fs::path& folder : {current(), current() / "dev"}) {
      fs::remove_all(folder);
      for (const auto& name : c.before) test::write_file(folder / name, name);
    }
    migrar_dados_antigos(roaming_.path());
    for (const fs::path& folder : {current(), current() / "dev"}) {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder)) {
        // The current folder also contains the dev directory, which is no part of the expected
        // names.
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
      }
      // Directory iteration has no fixed order, so both lists are sorted before they are compared.
      std::sort(names.begin(), names.end());
      auto expected = c.after;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected) << folder;
    }
  }
}

// The two logs carry different text because matching file names alone could not tell which one
// survived under the new name.
TEST_F(Migracao, AStaleWalUnderTheNewNameIsNotReplayedIntoTheMovedDatabase) {
  test::write_file(current() / "zandoreth.db", "db");
  test::write_file(current() / "zandoreth.db-wal", "wal do banco");
  test::write_file(current() / "morvik.db-wal", "wal de outro banco");

  migrar_dados_antigos(roaming_.path());

  EXPECT_EQ(test::read_file(current() / "morvik.db"), "db");
  EXPECT_EQ(test::read_file(current() / "morvik.db-wal"), "wal do banco");
  EXPECT_EQ(warnings_,
            std::vector<std::string>{"app_lib::migracao migração: " + (current() / "morvik.db-wal").string() +
                                     " não tinha banco ao lado e foi removido"});
}

// A missing former folder makes the move return before it creates the current one, so a fresh
// profile stays empty.
TEST_F(Migracao, FirstStartWithNothingToMoveCreatesNothing) {
  migrar_dados_antigos(roaming_.path());
  EXPECT_EQ(std::distance(fs::directory_iterator(roaming_.path()), {}), 0);
}

}  // namespace
}  // namespace morvik::dados
