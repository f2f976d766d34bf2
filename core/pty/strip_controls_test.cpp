#include "core/pty/strip_controls.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/build_paths.hpp"

namespace morvik::pty {
namespace {

// The page strips pasted text by the same table.
TEST(StripControls, FollowsTheSharedTable) {
  std::ifstream file(std::filesystem::path(MORVIK_SOURCE_DIR) / "core/pty/testdata/strip_controls.json");
  ASSERT_TRUE(file);
  const auto cases = nlohmann::json::parse(file);
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    EXPECT_EQ(strip_controls(c.at("in").get<std::string>()), c.at("out").get<std::string>());
  }
}

// Bytes a page's text can never hold, but a text read from a file can.
TEST(StripControls, TakesIllFormedBytesOneByOne) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a C1 control as a lone byte",
       "a\x9b"
       "201~\x85"
       "b",
       "a201~b"},
      {"a cut lead byte hides no ESC", "\xc3\x1b[201~", "\xc3[201~"},
      {"a lone continuation byte above the C1 block stays", "\xa9x", "\xa9x"},
      {"a cut sequence keeps its lead byte, not a stray byte of the C1 range", "ok\xe2\x80", "ok\xe2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strip_controls(c.in), c.out);
  }
}

}  // namespace
}  // namespace morvik::pty
