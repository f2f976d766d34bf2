/*
 * Feeds `CursorQueryFilter` sequences of reads and checks what each one passes on, whether it
 * reports a query, and what `finish` returns. The cases cover whole and split queries and input
 * that only looks like one.
 */
#include "core/pty/cursor_query.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvik::pty {
namespace {

// One call to `filter`: the bytes given, those expected back, and whether a query was taken out.
struct Read {
  std::string in;
  std::string out;
  bool found;
};

TEST(CursorQueryFilter, AnswersOnlyAQueryAtTheStartOfTheOutput) {
  struct Case {
    const char* name;
    std::vector<Read> reads;
    std::string left_at_end;
  };
  const Case cases[] = {
      {"first read is exactly the query", {{"\x1b[6n", "", true}}, ""},
      {"query between ordinary bytes", {{"ab\x1b[6ncd", "abcd", true}}, ""},
      {"only the first query of a read is taken", {{"\x1b[6n\x1b[6n", "\x1b[6n", true}}, ""},
      {"split after ESC [", {{"a\x1b[", "a", false}, {"6nb", "b", true}}, ""},
      {"split after ESC", {{"\x1b", "", false}, {"[6n", "", true}}, ""},
      {"ordinary first read retires the filter", {{"hello", "hello", false}, {"\x1b[6n", "\x1b[6n", false}}, ""},
      {"a second partial in a row passes through",
       {{"\x1b[", "", false}, {"x\x1b", "\x1b[x\x1b", false}, {"[6n", "[6n", false}},
       ""},
      {"a lone ESC that is not a query", {{"\x1b", "", false}, {"(B", "\x1b(B", false}}, ""},
      {"an empty read changes nothing", {{"", "", false}, {"\x1b[6n", "", true}}, ""},
      {"held bytes come back at the end", {{"\x1b[6", "", false}}, "\x1b[6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh filter for each case, since it keeps held bytes and its active state between reads.
    CursorQueryFilter filter;
    for (const auto& r : c.reads) {
      auto got = filter.filter(r.in);
      EXPECT_EQ(got.bytes, r.out);
      EXPECT_EQ(got.found, r.found);
    }
    // Bytes still held when the stream ends must not be lost: after "\x1b[6" alone, nothing was
    // passed on, so all three come back here.
    EXPECT_EQ(filter.finish(), c.left_at_end);
    EXPECT_FALSE(filter.active());
  }
}

TEST(CursorQueryFilter, AnswersAtMostOnce) {
  CursorQueryFilter filter;
  EXPECT_TRUE(filter.filter("\x1b[6n").found);
  // Once retired, the filter hands the same query through untouched.
  auto later = filter.filter("\x1b[6n");
  EXPECT_FALSE(later.found);
  EXPECT_EQ(later.bytes, "\x1b[6n");
}

}  // namespace
}  // namespace morvik::pty
