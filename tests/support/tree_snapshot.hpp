#pragma once
#include <filesystem>
#include <map>
#include <string>

namespace morvik::test {

// Every entry under `root` by relative path, with what it is: a file's bytes,
// a link's target or "<folder>". Links are never followed, so two snapshots
// compare equal only when nothing under the root was created, changed or
// removed.
std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root);

// A folder that stands for the user's home beside a repository: a few
// folders of files, ".ssh" among them.
void fill_home_like(const std::filesystem::path& root);

}  // namespace morvik::test
