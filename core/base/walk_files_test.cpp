#include "core/base/walk_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tests/support/hang_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> walked(const fs::path& root) {
  std::vector<fs::path> out;
  walk_files(root, [&out](const fs::path& file) { out.push_back(file); });
  return out;
}

// A folder's entries come where it was listed, each folder entered once
// however many links lead to it; other links and pipes are handed over as
// they are, never opened.
TEST(WalkFiles, EntersEachFolderOnceAndHandsOverEverythingElse) {
  test::TempDir home;
  const fs::path root = home / "root";
  test::write_file(root / "one/two/deep.jsonl", "");
  test::write_file(home / "outside/hidden.jsonl", "");
  fs::create_directory_symlink(".", root / "self");
  fs::create_directory_symlink(home / "outside", root / "one/outside");
  fs::create_symlink(home / "outside/hidden.jsonl", root / "linked.jsonl");
  fs::create_symlink(home / "nowhere", root / "dangling");
  ASSERT_EQ(::mkfifo((root / "one/pipe").c_str(), 0600), 0);
  fs::create_directory_symlink(root, home / "root-link");

  const auto files = test::finishes_within([root] { return walked(root); });
  ASSERT_TRUE(files) << "the walk never ended";
  std::vector<fs::path> sorted = *files;
  std::ranges::sort(sorted);
  EXPECT_EQ(sorted, (std::vector<fs::path>{root / "dangling", root / "linked.jsonl", root / "one/outside/hidden.jsonl",
                                           root / "one/pipe", root / "one/two/deep.jsonl"}));
  // Depth first: nothing of another top entry comes between a folder's own.
  const auto one = std::ranges::find(*files, root / "one/pipe") - files->begin();
  const auto two = std::ranges::find(*files, root / "one/two/deep.jsonl") - files->begin();
  const auto outside = std::ranges::find(*files, root / "one/outside/hidden.jsonl") - files->begin();
  EXPECT_EQ(std::max({one, two, outside}) - std::min({one, two, outside}), 2);

  // The root itself may be a link; a missing root gives nothing.
  EXPECT_EQ(walked(home / "root-link").size(), 5u);
  EXPECT_TRUE(walked(home / "missing").empty());
  EXPECT_TRUE(walked(root / "linked.jsonl").empty());
}

}  // namespace
}  // namespace morvik
