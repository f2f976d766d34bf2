#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace morvik::voice {

inline constexpr std::uint32_t speech_sample_rate = 16'000;

// The streaming conversion of one input stream to 16 kHz mono: frames are
// averaged to mono, then linearly interpolated at steps of rate / 16000. One
// sample and the fractional position carry over between calls, so the output
// does not depend on how the input was split. There is no anti-alias filter.
struct CaptureResampler {
  std::vector<float> pending;  // mono samples at the device rate still needed
  std::uint64_t channels = 1;
  double step = 1.0;
  double position = 0.0;
  bool pass_through = true;
};

// A resampler for a device; 0 channels or 0 Hz count as 1.
CaptureResampler make_capture_resampler(std::uint64_t channels, std::uint32_t sample_rate);

// Converts one buffer of interleaved samples; a trailing incomplete frame is dropped.
std::vector<float> downmix_and_resample(CaptureResampler& resampler, std::span<const float> interleaved);

// The one-shot twin without state: a trailing incomplete frame is averaged over
// the samples it has, and the last output may reach the final sample.
std::vector<float> to_mono_16k(std::span<const float> interleaved, std::uint32_t sample_rate, std::uint16_t channels);

}  // namespace morvik::voice
