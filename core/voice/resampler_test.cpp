/*
 * Checks the streaming resampler and its one-shot twin with signals whose correct output can be
 * worked out by hand. Most streaming tests go through resample_in_chunks, which feeds one
 * resampler piece by piece and joins the results. Exact comparison is used where the positions
 * fall on whole samples, and a tolerance where the step is 2.75625.
 */
#include "core/voice/resampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace morvik::voice {
namespace {

std::vector<float> tone(std::size_t count, double rate) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<float>(0.6 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate));
  return samples;
}

// `chunk` counts samples, not frames: it must be above zero, or the loop would not advance, and a
// multiple of `channels`, or frames would be torn apart.
std::vector<float> resample_in_chunks(const std::vector<float>& input, std::uint64_t channels, std::uint32_t rate,
                                      std::size_t chunk) {
  auto resampler = make_capture_resampler(channels, rate);
  std::vector<float> out;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    const auto part = downmix_and_resample(resampler, std::span(input).subspan(at, std::min(chunk, input.size() - at)));
    out.insert(out.end(), part.begin(), part.end());
    // After a call at most the last sample waits for its right neighbour, however large the chunk
    // was.
    EXPECT_LE(resampler.pending.size(), 1u);
  }
  return out;
}

// The position carries its fraction across calls, so only its rounding (far
// below a float's resolution of the signal) may differ between splits.
TEST(CaptureResampler, OutputDoesNotDependOnHowTheInputIsSplit) {
  const auto input = tone(44'100, 44'100.0);
  const auto whole = resample_in_chunks(input, 1, 44'100, input.size());
  // One second of input: the interpolation stops before the last pending sample.
  EXPECT_EQ(whole.size(), 16'000u);
  // A chunk of 441 is exactly 160 outputs, so the position returns to a whole sample; 1, 7, 512
  // and 1024 leave a fraction to carry over.
  for (std::size_t chunk : {1u, 7u, 441u, 512u, 1024u, 4410u}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    const auto split = resample_in_chunks(input, 1, 44'100, chunk);
    ASSERT_EQ(split.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(split[i], whole[i], 1e-6) << "at " << i;
  }
}

TEST(CaptureResampler, InterpolatesBetweenNeighbours) {
  // A ramp stays a ramp: output k sits at input position k * 2.75625.
  std::vector<float> ramp(1000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1000.0f;
  const auto out = resample_in_chunks(ramp, 1, 44'100, 100);
  ASSERT_FALSE(out.empty());
  // Linear interpolation reproduces a straight line, so the expected value follows from the
  // position alone: output 1 lies between samples 2 and 3 and is 0.00275625.
  for (std::size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], static_cast<double>(k) * 2.75625 / 1000.0, 1e-6);
}

TEST(CaptureResampler, StereoAt48kHzGivesEveryThirdMonoValue) {
  std::vector<float> stereo;
  std::vector<float> mono;
  for (int i = 0; i < 960; ++i) {
    const float left = static_cast<float>(i) * 0.001f;
    // The right channel repeats every 7 frames, which does not fit the step of 3, so taking a
    // wrong frame would show.
    const float right = -0.25f + static_cast<float>(i % 7) * 0.01f;
    stereo.push_back(left);
    stereo.push_back(right);
    // The sum follows the same order as the code under test, so the floats can be compared
    // exactly.
    mono.push_back((-0.0f + left + right) / 2.0f);
  }
  // Pieces of 96 stereo frames; 960 frames at a step of 3 give 320 outputs, the last at frame 957.
  const auto out = resample_in_chunks(stereo, 2, 48'000, 2 * 96);
  ASSERT_EQ(out.size(), 320u);
  for (std::size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], mono[3 * k]) << "at " << k;
}

TEST(CaptureResampler, PassesThrough16kHzAndDropsAnIncompleteFrame) {
  auto resampler = make_capture_resampler(2, 16'000);
  const std::vector<float> input = {0.5f, 0.25f, -1.0f, 1.0f, 0.75f};
  // (0.5 + 0.25) / 2 is 0.375 and (-1 + 1) / 2 is 0; the lone 0.75 is dropped. At 16 kHz the
  // carried state stays untouched.
  EXPECT_EQ(downmix_and_resample(resampler, input), (std::vector<float>{0.375f, 0.0f}));
  EXPECT_TRUE(resampler.pending.empty());
  EXPECT_EQ(resampler.position, 0.0);
}

TEST(CaptureResampler, ZeroChannelsOrRateCountAsOne) {
  const auto resampler = make_capture_resampler(0, 0);
  EXPECT_EQ(resampler.channels, 1u);
  EXPECT_EQ(resampler.step, 1.0 / 16000.0);
  EXPECT_FALSE(resampler.pass_through);
}

TEST(CaptureResampler, ShortBufferAtAHighRateYieldsNothingYet) {
  auto resampler = make_capture_resampler(1, 192'000);
  EXPECT_EQ(downmix_and_resample(resampler, std::vector<float>{0.5f}).size(), 0u);
  // The first output needs two neighbours.
  EXPECT_EQ(downmix_and_resample(resampler, std::vector<float>{0.25f}), (std::vector<float>{0.5f}));
  // The next one sits twelve samples later.
  EXPECT_TRUE(downmix_and_resample(resampler, std::vector<float>(10, 0.0f)).empty());
  // After the ten zeros one sample is pending and the position is 1; two more samples give index 1
  // its right neighbour, and one output follows.
  EXPECT_EQ(downmix_and_resample(resampler, std::vector<float>(2, 0.125f)).size(), 1u);
}

TEST(ToMono16k, ConvertsAWholeBuffer) {
  struct Case {
    const char* name;
    std::vector<float> input;
    std::uint32_t rate;
    std::uint16_t channels;
    std::vector<float> expected;
  };
  // In the 48 kHz case 7 / 3 rounds down to two outputs, so the 6 is not reached. In the 8 kHz
  // case the positions are 0, 0.5, 1 and 1.5, and the last two both give the final sample.
  const Case cases[] = {
      {"16 kHz mono is unchanged", {0.1f, -0.2f, 0.3f}, 16'000, 1, {0.1f, -0.2f, 0.3f}},
      {"an incomplete last frame is averaged over what it has", {0.5f, 0.25f, -1.0f}, 16'000, 2, {0.375f, -1.0f}},
      {"zero channels count as one", {0.5f, 0.25f}, 16'000, 0, {0.5f, 0.25f}},
      {"48 kHz takes every third value", {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}, 48'000, 1, {0.0f, 3.0f}},
      {"8 kHz interpolates and repeats the last sample", {0.0f, 1.0f}, 8'000, 1, {0.0f, 0.5f, 1.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_mono_16k(c.input, c.rate, c.channels), c.expected);
  }
}

}  // namespace
}  // namespace morvik::voice
