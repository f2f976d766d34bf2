#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morvik::voice {

// Cuts a 16 kHz mono stream into speech segments by loudness: 30 ms frames
// whose RMS reaches the threshold count as speech, leading silence is thrown
// away, a segment ends after a long enough pause or at its maximum length, and
// a segment with too little speech (a cough, a click) is discarded.
struct EnergySegmenter {
  static constexpr std::size_t frame_length = 480;

  std::vector<float> segment;
  std::vector<float> pending;  // fewer than frame_length samples between calls
  std::uint64_t min_speech = 4'800;
  std::uint64_t silence_end = 11'200;
  std::uint64_t max_length = 480'000;
  std::uint64_t speech = 0;
  std::uint64_t silence = 0;
  float threshold = 0.01f;
};

// Appends the samples and measures every whole frame now available. Every
// segment that finishes during the call is returned, oldest first.
std::vector<std::vector<float>> energy_segmenter_push(EnergySegmenter& segmenter, std::span<const float> samples);

// Ends the current segment now, the unmeasured remainder included; nothing
// when it holds less speech than the minimum.
std::optional<std::vector<float>> energy_segmenter_flush(EnergySegmenter& segmenter);

// Drops the current segment and the unmeasured samples; the settings stay.
void energy_segmenter_reset(EnergySegmenter& segmenter);

// The root-mean-square level of a frame, summed in order in float.
float frame_rms(std::span<const float> frame);

}  // namespace morvik::voice
