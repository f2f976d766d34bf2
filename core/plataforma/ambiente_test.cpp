/*
 * Tests the expansion of %NAME% references and the merging, splitting and searching of PATH
 * values. Expansion and merging run on literal tables, with a map standing in for the environment.
 * The lookup tests create real files in a temporary folder, because a hit depends on file type and
 * execute bit.
 */
#include "core/plataforma/ambiente.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/temp_dir.hpp"

namespace morvik::plataforma {
namespace {

TEST(Ambiente, ExpandPercentVarsReplacesKnownReferencesOnly) {
  // EMPTY is known but blank, so it vanishes from the text, while B and UNSET are absent and stay
  // as written.
  const std::map<std::string, std::string> vars = {{"A", "1"}, {"ROOT", "/r"}, {"EMPTY", ""}};
  const VariableLookup lookup = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"%ROOT%/bin", "/r/bin"}, {"%UNSET%", "%UNSET%"}, {"%%", "%%"},        {"100%", "100%"},
      {"a%b", "a%b"},           {"%B%A%", "%B1"},       {"x%EMPTY%y", "xy"}, {"%A%%A%", "11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(expand_percent_vars(c.text, lookup), c.expected);
  }
}

TEST(Ambiente, MergedSearchPathKeepsTheFirstOfEachFolderInOrder) {
  // In the trailing slash case "/opt/x//", "/opt/x" and "/opt/x/" share the key "/opt/x", so only
  // the first is kept, as spelled. "/Opt/x" differs by case and stays, as does "/".
  const struct {
    const char* name;
    const char* first;
    const char* then;
    const char* expected;
  } cases[] = {
      {"own folders first, then the new ones", "/a:/b", "/c:/a:/d", "/a:/b:/c:/d"},
      {"blank entries dropped", " /a: ::", ":/b: ", "/a:/b"},
      {"relative entries dropped", ".:/a:bin", "node_modules/.bin:/b", "/a:/b"},
      {"trailing slash ignored, first spelling kept", "/opt/x//:/opt/x", "/opt/x/:/Opt/x:/", "/opt/x//:/Opt/x:/"},
      {"nothing added", "/usr/bin: /usr/bin/", "", "/usr/bin"},
      {"nothing of our own", "", "/l:/l/", "/l"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merge_search_paths(c.first, c.then), c.expected);
  }
}

TEST(Ambiente, LookupNeedsAnExecutableFile) {
  test::TempDir dir;
  test::write_script(dir / "first/tool", "exit 0");
  test::write_file(dir / "plain/tool", "not a program");
  std::filesystem::create_directories(dir / "folder/tool");
  test::write_script(dir / "second/tool", "exit 0");
  // The order here is what counts, not the folder names: "plain" has a file without the execute
  // bit and "folder" a directory called tool, so the first hit is in "second", ahead of "first".
  const std::string folders = {(dir / "plain").string() + ":" + (dir / "folder").string() + ":" +
                               (dir / "second").string() + ":" + (dir / "first").string()};

  EXPECT_EQ(which_with_pathext("tool", folders), dir / "second/tool");
  EXPECT_EQ(which_with_pathext("tool", (dir / "plain").string() + ":" + (dir / "folder").string()), std::nullopt);
  EXPECT_EQ(which_with_pathext("missing", folders), std::nullopt);
  EXPECT_EQ(which_with_pathext("", folders), std::nullopt);
}

TEST(Ambiente, LookupOfAPathIgnoresTheSearchPath) {
  test::TempDir dir;
  test::write_script(dir / "bin/tool", "exit 0");
  const std::string search = (dir / "bin").string();
  EXPECT_EQ(which_with_pathext((dir / "bin/tool").string(), ""), dir / "bin/tool");
  EXPECT_EQ(which_with_pathext("sub/tool", search), std::nullopt);
}

// A project's own files never stand in for a program: an empty or relative
// entry would name a folder inside whatever folder the program starts in.
TEST(Ambiente, ASearchPathEntryThatIsNotAbsoluteIsPassedOver) {
  EXPECT_EQ(split_search_path(""), std::vector<std::string>{""});
  // There is always one more entry than there are colons.
  EXPECT_EQ(split_search_path("/a::/b:"), (std::vector<std::string>{"/a", "", "/b", ""}));
  EXPECT_EQ(absolute_search_path(":.:/a:bin::/b:"), "/a:/b");

  test::TempDir dir;
  // With a tool in the current folder and another in bin, each of the entries "", "." and "bin"
  // would give a hit if it were followed.
  test::write_script(dir / "tool", "exit 0");
  test::write_script(dir / "bin/tool", "exit 0");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto found = which_with_pathext("tool", "/nonexistent::.:bin");
  // The current folder belongs to the whole process, so it is put back before the check and before
  // `dir` goes out of scope.
  std::filesystem::current_path(previous);
  EXPECT_EQ(found, std::nullopt);
}

}  // namespace
}  // namespace morvik::plataforma
