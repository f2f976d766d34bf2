/*
 * Exercises gravar_se_mudou on real files in a temporary directory: unchanged content, a target
 * that cannot be replaced, and several threads writing one file. Each test also counts the
 * directory's entries, where exactly one means that no temporary stayed behind.
 */
#include "core/base/arquivos.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace morvik {
namespace {

struct timespec mtime_of(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(stat(file.c_str(), &st), 0);
  return st.st_mtim;
}

TEST(GravarSeMudou, WritesOnlyWhenTheContentChanges) {
  test::TempDir dir;
  const auto file = dir / "a.txt";
  ASSERT_TRUE(gravar_se_mudou(file, "um", 0755));
  EXPECT_EQ(test::read_file(file), "um");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Backdate the file so an unwanted rewrite would show in its mtime.
  const struct timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
  ASSERT_TRUE(gravar_se_mudou(file, "um"));
  EXPECT_EQ(mtime_of(file).tv_sec, 1000);

  ASSERT_TRUE(gravar_se_mudou(file, "dois"));
  EXPECT_EQ(test::read_file(file), "dois");
  EXPECT_NE(mtime_of(file).tv_sec, 1000);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left";
}

TEST(GravarSeMudou, FailureKeepsTheOldFileAndLeavesNoTemporary) {
  test::TempDir dir;
  const auto target = dir / "occupied";
  // A file cannot be renamed over a directory, so this write gets as far as its temporary and
  // fails at the last step, which exercises the cleanup.
  std::filesystem::create_directories(target / "child");
  EXPECT_FALSE(gravar_se_mudou(target, "x"));
  EXPECT_TRUE(std::filesystem::is_directory(target / "child"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // Here the failure comes earlier: without the parent folder the temporary cannot even be
  // created.
  EXPECT_FALSE(gravar_se_mudou(dir / "missing-folder" / "f", "x"));
}

// Threads writing one file at once each get their own temporary: every write
// lands whole, none fails, and no temporary is left.
TEST(GravarSeMudou, ConcurrentWritersOfOneFileNeverShareATemporary) {
  test::TempDir dir;
  const auto file = dir / "shared.json";
  constexpr int kThreads = 4;
  constexpr int kWrites = 50;
  std::set<std::string> contents;
  for (int t = 0; t < kThreads; ++t) {
    // Letter and length both tell the writer: thread 2 at write 10 produces 2005 times 'c'. A file
    // mixing two writers' bytes matches no entry in the set.
    for (int n = 0; n < kWrites; ++n) contents.insert(std::string(static_cast<std::size_t>(1 + t * 997 + n), 'a' + t));
  }
  // One counter per thread, so the increments need no lock.
  std::vector<int> failures(kThreads, 0);
  {
    // The jthreads join when this block ends, so the checks below run after the last write.
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&, t] {
        for (int n = 0; n < kWrites; ++n) {
          if (!gravar_se_mudou(file, std::string(static_cast<std::size_t>(1 + t * 997 + n), 'a' + t))) ++failures[t];
        }
      });
    }
  }
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  EXPECT_TRUE(contents.contains(test::read_file(file))) << "a mixed or cut file";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left";
}

}  // namespace
}  // namespace morvik
