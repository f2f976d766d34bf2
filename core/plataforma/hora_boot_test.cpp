/*
 * Checks that the first boot time recorded for a boot wins over later readings, and that a useless
 * record is replaced. The table cases use an invented boot id and a fresh temporary folder each,
 * while the last test asks the running system.
 */
#include "core/plataforma/hora_boot.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace morvik::plataforma {
namespace {

struct SettleCase {
  const char* name;
  std::optional<std::string> record;  // what the record holds before the reading
  std::uint64_t btime_now;
  std::uint64_t expected;
  std::string record_after;
};

TEST(HoraBoot, KeepsTheFirstReadingOfABootAcrossClockSteps) {
  const SettleCase cases[] = {
      {"no record yet: this reading is recorded", std::nullopt, 1000, 1000, "boot-a 1000\n"},
      {"the clock was stepped since: the first reading stays", "boot-a 1000\n", 1003, 1000, "boot-a 1000\n"},
      {"a record of an earlier boot is replaced", "boot-z 400\n", 1003, 1003, "boot-a 1003\n"},
      {"a record that does not parse is replaced", "boot-a soon\n", 1003, 1003, "boot-a 1003\n"},
      {"an empty record is replaced", "", 1003, 1003, "boot-a 1003\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir temp;
    const auto record = temp / "runtime" / "com.morvik.app" / "hora-boot";
    // An empty string still counts as a record and creates an empty file. Without one not even the
    // folders exist, so settled_boot_time has to create them.
    if (c.record) {
      std::filesystem::create_directories(record.parent_path());
      test::write_file(record, *c.record);
    }
    EXPECT_EQ(settled_boot_time(record, "boot-a", c.btime_now), c.expected);
    EXPECT_EQ(test::read_file(record), c.record_after);
  }
}

TEST(HoraBoot, AnUnwritableRecordStillGivesTheReading) {
  const test::TempDir temp;
  test::write_file(temp / "file", "not a folder");
  // The parent is a regular file, so the record can be neither read nor created, whatever rights
  // the user has.
  EXPECT_EQ(settled_boot_time(temp / "file" / "hora-boot", "boot-a", 77), 77u);
}

TEST(HoraBoot, EveryCallOfOneProcessAgrees) {
  const auto first = boot_time_seconds();
  ASSERT_TRUE(first);
  EXPECT_GT(*first, 0u);
  // With a readable boot id the second call is answered from the cache, so a clock step between
  // the two cannot part them.
  EXPECT_EQ(boot_time_seconds(), first);
}

}  // namespace
}  // namespace morvik::plataforma
