/*
 * Checks lock file detection on real temporary folders: a table of layouts, then a link, then a
 * folder that does not exist.
 */
#include "core/workspace/package_manager.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/temp_dir.hpp"

namespace morvik::workspace {
namespace {

TEST(DetectPackageManager, FirstRegularLockFileInOrderDecides) {
  const struct {
    const char* name;
    std::vector<const char*> files;
    std::vector<const char*> folders;
    std::optional<PackageManager> expected;
  } cases[] = {
      {"nothing", {}, {}, std::nullopt},
      {"yarn beats npm", {"yarn.lock", "package-lock.json"}, {}, PackageManager::yarn},
      {"pnpm beats every other", {"package-lock.json", "bun.lock", "pnpm-lock.yaml"}, {}, PackageManager::pnpm},
      {"bun.lock alone", {"bun.lock"}, {}, PackageManager::bun},
      {"bun.lockb alone", {"bun.lockb"}, {}, PackageManager::bun},
      {"npm", {"package-lock.json"}, {}, PackageManager::npm},
      {"a folder named like a lock file", {}, {"pnpm-lock.yaml"}, std::nullopt},
      {"a folder does not hide a later file", {"yarn.lock"}, {"pnpm-lock.yaml"}, PackageManager::yarn},
      {"a lock file in a subfolder", {"sub/yarn.lock"}, {"sub"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that one case's lock files cannot decide the next.
    test::TempDir dir;
    for (const char* folder : c.folders) std::filesystem::create_directory(dir / folder);
    for (const char* file : c.files) test::write_file(dir / file, "");
    EXPECT_EQ(detect_package_manager(dir.path()), c.expected);
  }
}

TEST(DetectPackageManager, ALinkNamedLikeALockFileIsNoLockFile) {
  test::TempDir dir;
  test::write_file(dir / "fora" / "yarn.lock", "");
  // Made by hand because create_symlink does not create missing parent folders.
  std::filesystem::create_directory(dir / "projeto");
  // The link points to a regular file, so a check that followed links would answer pnpm here.
  std::filesystem::create_symlink(dir / "fora" / "yarn.lock", dir / "projeto" / "pnpm-lock.yaml");
  // Last in the search order: the answer npm shows that the link was passed over and the search
  // went on to the end.
  test::write_file(dir / "projeto" / "package-lock.json", "");
  EXPECT_EQ(detect_package_manager(dir / "projeto"), PackageManager::npm);
}

TEST(DetectPackageManager, MissingFolderIsNone) {
  test::TempDir dir;
  EXPECT_EQ(detect_package_manager(dir / "absent"), std::nullopt);
}

}  // namespace
}  // namespace morvik::workspace
