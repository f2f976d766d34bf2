/*
 * Lays out a file, a link, a folder, a pipe and a missing name in a temporary folder and opens
 * each in turn. Entries that open must also give the right size and bytes; the others must give
 * the exact error text. Each opening runs under a time guard, so one that blocks fails the test.
 */
#include "core/base/regular_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "core/base/idioma.hpp"
#include "tests/support/hang_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;

// What stands where a file was expected is opened only when it is a regular
// file, and never waited on.
TEST(OpenRegularFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
  // The expected refusals below are the Portuguese texts, so the language is fixed first.
  set_global_language(false);
  test::TempDir dir;
  test::write_file(dir / "file", "0123456789");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::optional<std::string> error;  // none: opens, holding "0123456789"
  } cases[] = {
      {"file", std::nullopt},
      {"link", std::nullopt},
      {"folder", "não é um arquivo comum"},
      {"pipe", "não é um arquivo comum"},
      {"missing", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto opened = test::finishes_within([file = dir / c.name] { return open_regular_file(file); });
    ASSERT_TRUE(opened) << "the opening never ended";
    if (c.error) {
      ASSERT_FALSE(*opened);
      EXPECT_EQ((*opened).error().texto, *c.error);
      continue;
    }
    ASSERT_TRUE(*opened) << (*opened).error().texto;
    EXPECT_EQ((*opened)->size, 10);
    // The three reads share the descriptor's position: 4 bytes, then the 6 left although 100 are
    // allowed, then none at the end.
    EXPECT_EQ(read_at_most((*opened)->fd.get(), 4), "0123");
    EXPECT_EQ(read_at_most((*opened)->fd.get(), 100), "456789");
    EXPECT_EQ(read_at_most((*opened)->fd.get(), 100), "");
  }
}

}  // namespace
}  // namespace morvik
