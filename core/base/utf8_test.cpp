#include "core/base/utf8.hpp"

#include <gtest/gtest.h>

namespace morvik {
namespace {

TEST(Utf8, LossyReplacesEachMaximalInvalidSubpart) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"valid text passes", "açúcar €", "açúcar €"},
      {"lone continuation", "a\x80" "b", "a\uFFFD" "b"},
      {"truncated three-byte then ascii", "\xE2\x82" "x", "\uFFFDx"},
      {"surrogate half", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", "\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.in), c.out);
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.in)));
  }
}

TEST(Utf8, StreamHoldsBackOnlyAnIncompleteTail) {
  Utf8StreamDecoder decoder;
  EXPECT_EQ(decoder.feed("ol\xC3"), "ol");
  EXPECT_EQ(decoder.feed("\xA1 \xFF!"), "á \uFFFD!");
  EXPECT_EQ(decoder.feed("\xE2\x82"), "");
  EXPECT_EQ(decoder.finish(), "\uFFFD");
}

TEST(Utf8, IncompleteTailLength) {
  EXPECT_EQ(incomplete_utf8_tail("abc"), 0u);
  EXPECT_EQ(incomplete_utf8_tail("a\xF0\x9F\x98"), 3u);
  EXPECT_EQ(incomplete_utf8_tail("a\xF0\x9F\x98\x80"), 0u);
  EXPECT_EQ(incomplete_utf8_tail("a\x80"), 0u);
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode_whitespace("\u3000 pt\u00a0\n"), "pt");
  EXPECT_EQ(trim_unicode_whitespace("   "), "");
  EXPECT_EQ(trim_unicode_whitespace("a b"), "a b");
}

TEST(Utf8, SplitsAtUnicodeWhiteSpace) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_unicode_whitespace("  node\u00a0/a/codex\t x "), (V{"node", "/a/codex", "x"}));
  EXPECT_EQ(split_unicode_whitespace(""), V{});
}

}  // namespace
}  // namespace morvik
