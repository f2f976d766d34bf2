#include "core/pty/scrollback.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pty/size_marker.hpp"

namespace morvik::pty {
namespace {

TEST(SizeMarker, ColumnsFirstInDecimal) {
  EXPECT_EQ(size_marker(80, 24), "\x1b]7717;80;24\x07");
  EXPECT_EQ(size_marker(1, 1), "\x1b]7717;1;1\x07");
  EXPECT_EQ(size_marker(65535, 0), "\x1b]7717;65535;0\x07");
}

TEST(Scrollback, KeepsTheLastCapacityBytes) {
  Scrollback sb(262144);
  std::string data(300000, 'x');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  sb.append(data);
  EXPECT_EQ(sb.dropped(), 37856u);
  EXPECT_EQ(sb.size(), 262144u);
  // No line feed at all: the snapshot is the whole retained buffer.
  EXPECT_EQ(sb.snapshot(), data.substr(37856));
}

TEST(Scrollback, WrapsAcrossManySmallAppends) {
  // Appends of a size that does not divide the capacity make the ring wrap at
  // every possible offset; the retained bytes must still be the stream's tail.
  Scrollback sb(1000);
  std::string stream;
  for (int i = 0; i < 500; ++i) {
    const std::string chunk(7 + i % 13, static_cast<char>('A' + i % 26));
    stream += chunk;
    sb.append(chunk);
    const std::size_t kept = std::min<std::size_t>(stream.size(), 1000);
    ASSERT_EQ(sb.dropped(), stream.size() - kept);
    ASSERT_EQ(sb.size(), kept);
  }
  // Make the snapshot return everything: no line feed in the stream.
  EXPECT_EQ(sb.snapshot(), stream.substr(stream.size() - 1000));
}

TEST(Scrollback, SnapshotStartsAtALineOnceBytesWereDropped) {
  struct Case {
    const char* name;
    std::string retained;  // what the ring holds after the drop
    std::string expected;
  };
  const Case cases[] = {
      {"cut line then a full one", "abc\ndef", "def"},
      {"no line feed", "abcdefg", "abcdefg"},
      {"only line feed is the last byte", "abcdef\n", "abcdef\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scrollback sb(c.retained.size());
    sb.append("zz");
    sb.append(c.retained);
    ASSERT_EQ(sb.dropped(), 2u);
    EXPECT_EQ(sb.snapshot(), c.expected);
  }
}

TEST(Scrollback, NothingDroppedReplaysByteForByte) {
  Scrollback sb(1024);
  const std::string data = "partial first line\r\n" + size_marker(100, 30) + "more\nend";
  sb.append(data);
  EXPECT_EQ(sb.snapshot(), data);
}

// A stream with the 9-byte marker ESC "]7717;" digit BEL at each offset,
// dots elsewhere.
std::string stream_with_markers(std::size_t length, const std::vector<std::size_t>& at) {
  std::string s(length, '.');
  char digit = '1';
  for (std::size_t offset : at) s.replace(offset, 9, std::string(kSizeMarkerPrefix) + digit++ + '\x07');
  return s;
}

TEST(Scrollback, KeepsOneMarkerBelowTheDroppedBytes) {
  struct Case {
    const char* name;
    std::size_t dropped;
    std::vector<std::uint64_t> kept;
    std::string snapshot_prefix;  // the marker a snapshot begins with, if any
  };
  const Case cases[] = {
      {"cut between the second and third", 25, {20, 30}, "\x1b]7717;2\x07"},
      {"nothing dropped keeps all", 0, {10, 20, 30}, ""},
      {"cut at the second marker keeps the first", 20, {10, 20, 30}, "\x1b]7717;1\x07"},
      {"cut past every marker keeps the last", 45, {30}, "\x1b]7717;3\x07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = stream_with_markers(60, {10, 20, 30});
    Scrollback sb(stream.size() - c.dropped);
    sb.append(stream);
    ASSERT_EQ(sb.dropped(), c.dropped);
    std::vector<std::uint64_t> offsets;
    for (const auto& marker : sb.markers()) offsets.push_back(marker.offset);
    EXPECT_EQ(offsets, c.kept);
    EXPECT_TRUE(sb.snapshot().starts_with(c.snapshot_prefix));
  }
}

TEST(Scrollback, MarkersAreCountedInStreamOffsetsAcrossAppends) {
  Scrollback sb(20);
  sb.append(std::string(25, '.'));
  sb.append("ab" + size_marker(80, 24) + "\nnext line");
  ASSERT_EQ(sb.dropped(), 30u);
  ASSERT_EQ(sb.markers().size(), 1u);
  EXPECT_EQ(sb.markers()[0].offset, 27u);
  EXPECT_EQ(sb.markers()[0].bytes, size_marker(80, 24));
  // The marker itself was cut; it still tells the width of what follows.
  EXPECT_EQ(sb.snapshot(), size_marker(80, 24) + "next line");
}

TEST(Scrollback, RecordsNoMarkerWithoutItsBelInTheSameAppend) {
  const std::string marker = size_marker(80, 24);
  const std::string unterminated = marker.substr(0, marker.size() - 1);
  Scrollback alone(256);
  alone.append("x" + unterminated + "y");
  EXPECT_TRUE(alone.markers().empty());

  Scrollback split(256);
  split.append(marker.substr(0, 5));
  split.append(marker.substr(5));
  EXPECT_TRUE(split.markers().empty());
  EXPECT_EQ(split.snapshot(), marker);
}

// A program's own output, from the offset it began at: whole while it is all
// kept, a snapshot once its start was dropped.
TEST(Scrollback, SnapshotFromAnOffsetLeavesWhatCameBefore) {
  Scrollback sb(32);
  sb.append("earlier\r\n");
  const auto start = sb.appended();
  sb.append("own");
  EXPECT_EQ(sb.snapshot_from(start), "own");
  EXPECT_EQ(sb.snapshot_from(sb.appended()), "");

  sb.append(" line\nthen " + std::string(30, 'x'));
  EXPECT_EQ(sb.snapshot_from(start), sb.snapshot());
}

}  // namespace
}  // namespace morvik::pty
