/*
 * Checks UTF-8 validation, repair, stream decoding, UTF-16 counting and white-space handling
 * against hand-written bytes. The stream tests call one decoder in sequence, because bytes held
 * back by one call change what the next returns, and they end with `finish` to collect the rest.
 * Other tests move a bad byte or a cut through every position of a text, so that block and chunk
 * edges are covered.
 */
#include "core/base/utf8.hpp"

#include <gtest/gtest.h>

namespace morvik {
namespace {

// How many replacements appear depends on how far each sequence stays valid. E2 82 is a good start
// cut short, so both bytes become one U+FFFD. ED allows no second byte above 9F, so ED A0 80 fails
// at once and its three bytes are replaced one by one.
TEST(Utf8, LossyReplacesEachMaximalInvalidSubpart) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"valid text passes", "açúcar €", "açúcar €"},
      {"lone continuation",
       "a\x80"
       "b",
       "a\uFFFD"
       "b"},
      {"truncated three-byte then ascii",
       "\xE2\x82"
       "x",
       "\uFFFDx"},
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
  // A1 completes the C3 held from the call before, giving "á"; FF can start no sequence, so it is
  // replaced at once instead of being held.
  EXPECT_EQ(decoder.feed("\xA1 \xFF!"), "á \uFFFD!");
  EXPECT_EQ(decoder.feed("\xE2\x82"), "");
  EXPECT_EQ(decoder.finish(), "\uFFFD");
}

// Forty bytes make five whole eight-byte steps of the ASCII scan, so the odd byte lands on each
// offset within a step. The three-byte arrow also straddles two steps, as when `at` is 6 and it
// fills bytes 6 to 8.
TEST(Utf8, EveryPositionInALongAsciiStretchIsChecked) {
  for (std::size_t at = 0; at < 40; ++at) {
    SCOPED_TRACE(at);
    std::string broken(40, 'a');
    broken[at] = '\xFF';
    EXPECT_FALSE(is_valid_utf8(broken));
    EXPECT_EQ(utf8_lossy(broken), std::string(at, 'a') + "\uFFFD" + std::string(39 - at, 'a'));
    const std::string arrow = std::string(at, 'a') + "→" + std::string(39 - at, 'a');
    EXPECT_TRUE(is_valid_utf8(arrow));
    EXPECT_EQ(utf8_lossy(arrow), arrow);
  }
}

TEST(Utf8, StreamGivesTheSameTextWhereverAChunkEnds) {
  const std::string text = "build ok: módulo → núcleo \xF0\x9F\x98\x80 fim\xFF da linha com texto bastante longo\n";
  const std::string whole = utf8_lossy(text);
  // The cuts include both ends, so one chunk is empty at each extreme, and others fall inside the
  // four-byte character.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    Utf8StreamDecoder decoder;
    std::string out = decoder.feed(std::string_view(text).substr(0, cut));
    out += decoder.feed(std::string_view(text).substr(cut));
    out += decoder.finish();
    EXPECT_EQ(out, whole);
    Utf8StreamDecoder owned;
    auto head = owned.feed_owned(text.substr(0, cut));
    auto tail = owned.feed_owned(text.substr(cut));
    EXPECT_EQ(head.text + tail.text + owned.finish(), whole);
    // What the pieces count is what the text they make counts.
    EXPECT_EQ(head.utf16_units, utf16_length_if_valid(head.text));
    EXPECT_EQ(tail.utf16_units, utf16_length_if_valid(tail.text));
  }
}

// The count starts from the bytes: "ção→" has 8, less 1 each for "ç" and "ã" and 2 for the arrow,
// which leaves 4.
TEST(Utf8, Utf16LengthIsWhatAPageStringOfTheTextCounts) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<std::size_t> units;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"ASCII and escapes", "ab\x1b[0m\r\n", 8},
      {"two and three bytes", "ção→", 4},
      {"outside the basic plane: a surrogate pair", "😀x", 3},
      {"a replacement character", "\uFFFD", 1},
      {"all of them across eight-byte blocks", "ab😀ção→😀xyz😀😀 e mais texto → fim", 36},
      {"a stray continuation byte", "ab\x80", std::nullopt},
      {"a sequence cut at the end", "ab\xE2\x86", std::nullopt},
      {"a surrogate's own encoding", "\xED\xA0\x80", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16_length_if_valid(c.text), c.units);
  }
}

TEST(Utf8, IncompleteTailLength) {
  EXPECT_EQ(incomplete_utf8_tail("abc"), 0u);
  // F0 announces four bytes and three are present, so all three wait.
  EXPECT_EQ(incomplete_utf8_tail("a\xF0\x9F\x98"), 3u);
  EXPECT_EQ(incomplete_utf8_tail("a\xF0\x9F\x98\x80"), 0u);
  // A continuation byte with no lead before it can never be completed, so nothing is held back.
  EXPECT_EQ(incomplete_utf8_tail("a\x80"), 0u);
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode_whitespace("\u3000 pt\u00a0\n"), "pt");
  EXPECT_EQ(trim_unicode_whitespace("   "), "");
  EXPECT_EQ(trim_unicode_whitespace("a b"), "a b");
}

TEST(Utf8, SplitsAtUnicodeWhiteSpace) {
  using V = std::vector<std::string_view>;
  // The tab and space together make one separator, and the blanks at both ends add no empty words.
  EXPECT_EQ(split_unicode_whitespace("  node\u00a0/a/codex\t x "), (V{"node", "/a/codex", "x"}));
  EXPECT_EQ(split_unicode_whitespace(""), V{});
}

}  // namespace
}  // namespace morvik
