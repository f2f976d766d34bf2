/*
 * Feeds synthetic audio to the energy segmenter and checks which segments come out, how long they
 * are and what state stays behind. Streams are written as patterns of frames and expanded to
 * samples, so most expected sizes are multiples of `frame`. Push returns the segments that ended,
 * flush hands out what is still open, and reset throws it away; the tests read the segmenter's
 * fields after these calls.
 */
#include "core/voice/segmenter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace morvik::voice {
namespace {

// A frame is 480 samples, and literals below rest on that: 479 is one sample short of a frame, and
// 1000 frames make 480'000.
constexpr std::size_t frame = EnergySegmenter::frame_length;

// A stream described frame by frame: 'S' a speech frame, '.' a silent one.
// Speech frames carry their index so a test can tell segments apart.
std::vector<float> stream(const std::string& pattern) {
  std::vector<float> samples;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Frame 37 holds about 0.100037. Neighbouring frames differ as floats, yet every speech frame
    // stays far above the default threshold of 0.01.
    const float value = pattern[i] == 'S' ? 0.1f + static_cast<float>(i) * 1e-6f : 0.0f;
    samples.insert(samples.end(), frame, value);
  }
  return samples;
}

std::string frames(char kind, std::size_t count) { return std::string(count, kind); }

// Joins the finished segments of all slices in the order they came out. `chunk` must not be 0, or
// the loop would never advance.
std::vector<std::vector<float>> push_in_chunks(EnergySegmenter& s, const std::vector<float>& samples,
                                               std::size_t chunk) {
  std::vector<std::vector<float>> out;
  for (std::size_t at = 0; at < samples.size(); at += chunk) {
    const std::size_t n = std::min(chunk, samples.size() - at);
    for (auto& segment : energy_segmenter_push(s, std::span(samples).subspan(at, n))) out.push_back(std::move(segment));
  }
  return out;
}

// Both sizes are in samples; `left_in_segment` is what an open segment still holds after the last
// push.
struct PushCase {
  const char* name;
  std::string pattern;
  std::vector<std::size_t> finished_sizes;
  std::size_t left_in_segment;
};

// The 24th silent frame ends a segment and the pause is stored with it: 10 + 24 = 34 frames. With
// fewer than 10 speech frames the segment is dropped at that point. A 23-frame pause leaves it
// open, at 1 + 23 + 1 = 25 frames.
TEST(EnergySegmenter, FinishesSegmentsByPauseLengthAndSpeechMinimum) {
  const PushCase cases[] = {
      {"silence only", frames('.', 100), {}, 0},
      {"ten speech frames then a 24-frame pause", frames('S', 10) + frames('.', 24), {34 * frame}, 0},
      {"nine speech frames are too little", frames('S', 9) + frames('.', 24), {}, 0},
      {"leading silence is not stored", frames('.', 5) + frames('S', 10) + frames('.', 24), {34 * frame}, 0},
      {"a 23-frame pause stays inside the segment", "S" + frames('.', 23) + "S", {}, 25 * frame},
      {"1000 speech frames reach the maximum", frames('S', 1000), {480'000}, 0},
      {"the next speech frame starts a new segment", frames('S', 1001), {480'000}, frame},
      {"two segments in one stretch come out in order",
       frames('S', 10) + frames('.', 24) + frames('S', 12) + frames('.', 24),
       {34 * frame, 36 * frame},
       0},
  };
  for (const auto& c : cases) {
    // One frame at a time, slices of 333 that cut across frame borders, and one push larger than
    // any stream here must all give the same result.
    for (std::size_t chunk : {frame, std::size_t{333}, std::size_t{1'000'000}}) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      EnergySegmenter s;
      const auto samples = stream(c.pattern);
      const auto finished = push_in_chunks(s, samples, chunk);
      std::vector<std::size_t> sizes;
      for (const auto& segment : finished) sizes.push_back(segment.size());
      EXPECT_EQ(sizes, c.finished_sizes);
      EXPECT_EQ(s.segment.size(), c.left_in_segment);
      EXPECT_LT(s.pending.size(), frame);
      if (c.left_in_segment == 0) {
        EXPECT_EQ(s.speech, 0u);
      }
    }
  }
}

TEST(EnergySegmenter, SegmentsPushedTogetherKeepTheirOwnSamples) {
  EnergySegmenter s;
  // The second segment starts at frame 10 + 24 + 3 = 37, because the three silent frames after the
  // first pause belong to neither, and it is 11 + 24 = 35 frames long.
  const auto samples = stream(frames('S', 10) + frames('.', 24) + frames('.', 3) + frames('S', 11) + frames('.', 24));
  const auto finished = energy_segmenter_push(s, samples);
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0].front(), samples.front());
  EXPECT_EQ(finished[1].front(), samples[37 * frame]);
  EXPECT_EQ(finished[1].size(), 35 * frame);
}

TEST(EnergySegmenter, FrameAtTheThresholdCountsAsSpeech) {
  const std::vector<float> loud(frame, 0.0137f);
  // The level is measured rather than taken as 0.0137, since rounding in the RMS may move it off
  // the constant.
  const float level = frame_rms(loud);
  for (bool at_threshold : {true, false}) {
    SCOPED_TRACE(at_threshold ? "level equals threshold" : "level just below");
    EnergySegmenter s;
    // The next float above the level is the smallest threshold the frame can miss, which pins the
    // comparison as inclusive.
    s.threshold = at_threshold ? level : std::nextafter(level, 1.0f);
    energy_segmenter_push(s, loud);
    EXPECT_EQ(s.speech, at_threshold ? frame : 0u);
    EXPECT_EQ(s.segment.size(), at_threshold ? frame : 0u);
  }
}

TEST(EnergySegmenter, KeepsAnIncompleteFrameUntilItIsWhole) {
  EnergySegmenter s;
  const auto speech = stream("S");
  EXPECT_TRUE(energy_segmenter_push(s, std::span(speech).first(479)).empty());
  EXPECT_EQ(s.pending.size(), 479u);
  EXPECT_TRUE(s.segment.empty());
  energy_segmenter_push(s, std::span(speech).subspan(479));
  EXPECT_TRUE(s.pending.empty());
  EXPECT_EQ(s.segment.size(), frame);
}

TEST(EnergySegmenter, FlushReturnsSpeechWithItsUnmeasuredRemainder) {
  struct FlushCase {
    const char* name;
    std::string pattern;
    std::size_t extra;
    std::size_t expected;  // 0 = nothing
  };
  const FlushCase cases[] = {
      {"ten speech frames and 100 more samples", frames('S', 10), 100, 4'900},
      {"nine speech frames", frames('S', 9), 0, 0},
      {"speech ending in a pause keeps the pause", frames('S', 10) + frames('.', 20), 0, 30 * frame},
      {"silence only", frames('.', 40), 50, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnergySegmenter s;
    auto samples = stream(c.pattern);
    // The extra samples are loud but fewer than a frame, so they stay unmeasured: they lengthen
    // the flushed segment (4'800 + 100 = 4'900) but do not turn silence into speech.
    samples.insert(samples.end(), c.extra, 0.5f);
    energy_segmenter_push(s, samples);
    const auto flushed = energy_segmenter_flush(s);
    EXPECT_EQ(flushed ? flushed->size() : 0u, c.expected);
    EXPECT_TRUE(s.segment.empty());
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(s.speech, 0u);
    EXPECT_EQ(s.silence, 0u);
  }
}

TEST(EnergySegmenter, ResetDropsTheSegmentAndPendingSamples) {
  EnergySegmenter s;
  auto samples = stream(frames('S', 8));
  // These 200 samples wait in `pending`, so the reset has both kinds of stored audio to drop.
  samples.insert(samples.end(), 200, 0.5f);
  energy_segmenter_push(s, samples);
  energy_segmenter_reset(s);
  EXPECT_TRUE(s.segment.empty());
  EXPECT_TRUE(s.pending.empty());
  EXPECT_EQ(s.speech, 0u);

  // Two more speech frames after the reset are not enough: the eight before it are gone.
  const auto finished = energy_segmenter_push(s, stream(frames('S', 2) + frames('.', 24)));
  EXPECT_TRUE(finished.empty());
  // The settings are not part of what a reset clears.
  EXPECT_EQ(s.threshold, 0.01f);
  EXPECT_EQ(s.min_speech, 4'800u);
}

}  // namespace
}  // namespace morvik::voice
