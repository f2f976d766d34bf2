/*
 * Checks the readers of git output on small inputs: number limits and signs, repeated paths, and
 * line ends with and without "\r".
 */
#include "core/git/saida.hpp"

#include <gtest/gtest.h>

namespace morvik::git {
namespace {

TEST(ParseCount, UnsignedThirtyTwoBitDecimal) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"0", 0u},          {"17", 17u}, {"+3", 3u}, {"4294967295", 4294967295u},
      {"4294967296", {}}, {"-1", {}},  {"-", {}},  {"+", {}},
      {"", {}},           {"1a", {}},  {" 1", {}}, {"++1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_count(c.text), c.value);
  }
}

TEST(GitOutput, ListsAndLines) {
  // The lengths are given because a view made from the bare literal would stop at its first NUL,
  // leaving just "a" to split.
  EXPECT_EQ(nul_path_list(std::string_view("a\0b b\0\0a\0", 9)), (std::vector<std::string>{"a", "b b", "a"}));
  EXPECT_EQ(nul_path_list_without_repeats(std::string_view("a\0a\0b\0a\0", 8)),
            (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(nul_path_list(""), std::vector<std::string>());
  EXPECT_EQ(output_lines("a\r\n\nb\r c\nd"), (std::vector<std::string>{"a", "", "b\r c", "d"}));
}

}  // namespace
}  // namespace morvik::git
