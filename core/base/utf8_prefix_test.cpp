/*
 * Checks the cut by code points on empty, short, multi-byte and combining text, comparing the
 * exact bytes left.
 */
#include "core/base/utf8_prefix.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvik {
namespace {

TEST(FirstCodePoints, CountsScalarValuesAndNeverSplitsOne) {
  // These 200 characters take 400 bytes, so a limit that counted bytes would keep only 100 of them
  // and fail the case.
  std::string two_byte_200;
  for (int i = 0; i < 200; ++i) two_byte_200 += "é";
  struct Case {
    const char* name;
    std::string in;
    std::size_t n;
    std::string out;
  };
  const Case cases[] = {
      {"empty", "", 5, ""},
      {"zero", "abc", 0, ""},
      {"shorter than n", "abc", 5, "abc"},
      {"200 two-byte characters survive", two_byte_200, 200, two_byte_200},
      {"201 lose the last", two_byte_200 + "é", 200, two_byte_200},
      {"astral character counts once", "\U0001F600\U0001F600x", 2, "\U0001F600\U0001F600"},
      {"combining mark counts apart", "e\u0301x", 1, "e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_code_points(c.in, c.n), c.out);
  }
}

}  // namespace
}  // namespace morvik
