/*
 * Tests the parsing of single event lines, then the tail over a real inbox file that is appended
 * to, removed, rewritten and replaced between reads. The tail tests share a pattern: open the
 * tail, change the file, and compare what the next read returns. As the tail carries its offset,
 * pending text and decoder from read to read, the steps inside a test depend on their order.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/agents/agent_events.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::agents {
namespace {

using Events = std::vector<AgentEvent>;

void append_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << bytes;
}

class EventTailTest : public ::testing::Test {
 protected:
  // Declared before `inbox`, whose initialiser uses it. The file itself is not created here, so a
  // test may open its tail before there is one.
  test::TempDir dir;
  std::filesystem::path inbox = dir / "agent-events.log";
};

TEST(ParseAgentEvent, ReadsPaneAndWord) {
  const struct {
    const char* line;
    std::optional<AgentEvent> event;
  } cases[] = {
      {"p1 stop", AgentEvent{"p1", false}},
      {"p1 waiting", AgentEvent{"p1", true}},
      {"  p1 \t waiting  ", AgentEvent{"p1", true}},
      {"p1\u00a0stop", AgentEvent{"p1", false}},
      {"p1 stop extra words", AgentEvent{"p1", false}},
      {"p1 Stop", std::nullopt},
      {"p1 WAITING", std::nullopt},
      {"p1", std::nullopt},
      {"", std::nullopt},
      {"p1 started", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_agent_event(c.line), c.event);
  }
}

TEST_F(EventTailTest, SkipsWhatWasThereAtOpenAndReadsCompleteLinesOnly) {
  append_bytes(inbox, "old stop\n");
  EventTail tail = open_event_tail(inbox);
  EXPECT_EQ(read_new_agent_events(tail), Events{});

  // Two of these lines give no event: "bad line" has an unknown second word and the empty line has
  // no words. "c St" has no line feed yet and stays pending.
  append_bytes(inbox, "a stop\r\nbad line\nb waiting\n\nc St");
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"a", false}, {"b", true}}));
  EXPECT_EQ(tail.pending, "c St");
  append_bytes(inbox, "op\n");
  EXPECT_EQ(read_new_agent_events(tail), Events{});  // "St" + "op" is no event word
  append_bytes(inbox, "d st");
  EXPECT_EQ(read_new_agent_events(tail), Events{});
  append_bytes(inbox, "op\n");
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"d", false}}));
  EXPECT_EQ(read_new_agent_events(tail), Events{});
}

TEST_F(EventTailTest, StartsOverWhenTheFileGoesShrinksOrIsReplaced) {
  EventTail tail = open_event_tail(inbox);  // no file yet
  EXPECT_EQ(tail.offset, 0u);
  append_bytes(inbox, "a stop\n");
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"a", false}}));

  std::filesystem::remove(inbox);
  // This read has to come between the removal and the new file: it sees the file missing and
  // forgets its offset and identity.
  EXPECT_EQ(read_new_agent_events(tail), Events{});
  append_bytes(inbox, "b stop\nbb stop\n");
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"b", false}, {"bb", false}}));

  // The tail stands at byte 15 after the two lines above, and this file has 10 bytes.
  test::write_file(inbox, "c waiting\n");  // rewritten shorter than what was read
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"c", true}}));

  // Replaced between two reads by a longer file: its lines are read from its start.
  const auto other = dir / "other.log";
  // At 24 bytes this is longer than the 10 already read, so its length does not give the
  // replacement away; its device and inode numbers do.
  test::write_file(other, "d stop\ne stop\nf waiting\n");
  std::filesystem::rename(other, inbox);
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"d", false}, {"e", false}, {"f", true}}));
}

TEST_F(EventTailTest, InvalidBytesAreReplacedAndDoNotBlockLaterLines) {
  EventTail tail = open_event_tail(inbox);
  // The byte ff occurs nowhere in valid UTF-8, so it becomes U+FFFD at once, while the valid
  // two-byte "é" passes unchanged.
  append_bytes(inbox, "bad\xff stop\np\xc3\xa9 waiting\n");
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"bad\xef\xbf\xbd", false}, {"p\xc3\xa9", true}}));
  append_bytes(inbox, "next stop\n");
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"next", false}}));
}

TEST_F(EventTailTest, HoldsBackOnlyASequenceCutByTheEndOfTheFile) {
  EventTail tail = open_event_tail(inbox);
  append_bytes(inbox, "caf\xc3");  // the first byte of "é"
  EXPECT_EQ(read_new_agent_events(tail), Events{});
  // The held byte c3 and this a9 join into one "é", though they came from two reads.
  append_bytes(inbox, "\xa9 stop\n");
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"caf\xc3\xa9", false}}));

  append_bytes(inbox, "x\xe2\x82");  // "€" cut after two bytes, then a line feed: it never completes
  EXPECT_EQ(read_new_agent_events(tail), Events{});
  // The space cannot continue the sequence, so the two held bytes become a single U+FFFD and the
  // line is still read.
  append_bytes(inbox, " stop\n");
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"x\xef\xbf\xbd", false}}));
}

TEST_F(EventTailTest, ReadsTheLinesTheHookWriterAppends) {
  EventTail tail = open_event_tail(inbox);
  ASSERT_TRUE(append_agent_event(inbox, "p 1", "stop"));  // a blank splits the pane id: the word is "1"
  ASSERT_TRUE(append_agent_event(inbox, "p2", "waiting"));
  // Written as it is, this id would break into two lines, "p3" and "x stop", and the second would
  // read as an event of a pane "x".
  EXPECT_FALSE(append_agent_event(inbox, "p3\nx", "stop"));
  EXPECT_EQ(read_new_agent_events(tail), (Events{{"p2", true}}));
}

}  // namespace
}  // namespace morvik::agents
