#include "core/base/walk_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/hang_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> walked(const fs::path& root, std::size_t levels = 3) {
  std::vector<fs::path> out;
  walk_files(root, levels, [&out](const fs::path& file) { out.push_back(file); });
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

struct LinkInTheWalk {
  const char* name;
  const char* link;  // below the root
  std::function<fs::path(const fs::path& home, const fs::path& root)> target;
  std::vector<fs::path> found;  // below the root, besides the agent's own file
};

// An agent may link anything into its folder: a link up to the root, to a
// folder holding it, or to `/` is never entered, a link elsewhere is walked
// like the folder it names, and nothing is entered deeper than asked.
TEST(WalkFiles, StaysWithinTheAgentsOwnLevels) {
  const LinkInTheWalk cases[] = {
      {"the file system's root", "raiz", [](auto&, auto&) { return fs::path("/"); }, {}},
      {"the home", "casa", [](auto& home, auto&) { return home; }, {}},
      {"the agent's folder", "2025/acima", [](auto& home, auto&) { return home / "agent"; }, {}},
      {"the root itself", "2025/01/volta", [](auto&, auto& root) { return root; }, {}},
      {"up, relatively", "2025/01/subida", [](auto&, auto&) { return fs::path("../../../.."); }, {}},
      {"a folder beside", "ao-lado", [](auto& home, auto&) { return home / "beside"; }, {"ao-lado/b.jsonl"}},
      {"a folder beside, at the last level",
       "2025/01/02/ao-lado",
       [](auto& home, auto&) { return home / "beside"; },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    const fs::path root = home / "agent/sessions";
    test::write_file(root / "2025/01/02/rollout-a.jsonl", "");
    test::write_file(root / "2025/01/02/deeper/rollout-b.jsonl", "");
    test::write_file(home / "beside/b.jsonl", "");
    test::write_file(home / "agent/config.toml", "");
    fs::create_directory_symlink(c.target(home.path(), root), root / c.link);

    const auto files = test::finishes_within([root] { return walked(root); });
    ASSERT_TRUE(files) << "the walk never ended";
    std::vector<fs::path> expected{root / "2025/01/02/rollout-a.jsonl"};
    for (const auto& found : c.found) expected.push_back(root / found);
    std::vector<fs::path> sorted = *files;
    std::ranges::sort(sorted);
    std::ranges::sort(expected);
    EXPECT_EQ(sorted, expected);
  }
}

}  // namespace
}  // namespace morvik
