/*
 * Turns interleaved device audio into 16 kHz mono in two ways that share the same averaging and
 * interpolation. The streaming way keeps a CaptureResampler between calls: new mono samples join
 * `pending`, outputs are read at `position`, and what has been consumed is then cut off and
 * subtracted from the position. The one-shot way sees the whole buffer and computes each position
 * afresh.
 */
#include "core/voice/resampler.hpp"

#include <algorithm>
#include <limits>

namespace morvik::voice {

namespace {

float average(std::span<const float> frame, float divisor) {
  // Negative zero is the true neutral element of float addition: a mono sample of -0.0 comes back
  // as -0.0, where a start at +0.0 would change its sign.
  float sum = -0.0f;
  for (float sample : frame) sum += sample;
  return sum / divisor;
}

// The whole part of a non-negative position, saturating at the largest index.
std::uint64_t index_of(double position) {
  constexpr double limit = 18446744073709551616.0;  // 2^64
  // Converting a double of 2^64 or more to this type is undefined, so it is caught first.
  if (position >= limit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(position);
}

float interpolate(float here, float next, double position, std::uint64_t index) {
  const auto fraction = static_cast<float>(position - static_cast<double>(index));
  return here + (next - here) * fraction;
}

}  // namespace

CaptureResampler make_capture_resampler(std::uint64_t channels, std::uint32_t sample_rate) {
  // A rate of 0 would make the step 0, and the streaming loop would never advance.
  const std::uint32_t rate = sample_rate == 0 ? 1 : sample_rate;
  CaptureResampler resampler;
  resampler.channels = channels == 0 ? 1 : channels;
  resampler.step = static_cast<double>(rate) / 16000.0;
  resampler.pass_through = rate == speech_sample_rate;
  return resampler;
}

std::vector<float> downmix_and_resample(CaptureResampler& r, std::span<const float> interleaved) {
  const std::size_t channels = r.channels;
  const auto divisor = static_cast<float>(r.channels);
  // The incomplete frame is not carried over, so buffers must be split on frame boundaries.
  const std::size_t frames = interleaved.size() / channels;

  if (r.pass_through) {
    std::vector<float> mono;
    mono.reserve(frames);
    for (std::size_t f = 0; f < frames; ++f)
      mono.push_back(average(interleaved.subspan(f * channels, channels), divisor));
    return mono;
  }

  for (std::size_t f = 0; f < frames; ++f)
    r.pending.push_back(average(interleaved.subspan(f * channels, channels), divisor));

  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(static_cast<double>(r.pending.size()) / r.step) + 1);
  std::uint64_t index = 0;
  while (true) {
    index = index_of(r.position);
    // The size test comes first because size() - 1 wraps around on an empty buffer. An output
    // needs the sample after it as well.
    if (r.pending.size() < 2 || index >= r.pending.size() - 1) break;
    out.push_back(interpolate(r.pending[index], r.pending[index + 1], r.position, index));
    r.position += r.step;
  }

  // The last sample stays as the left neighbour of what comes next. At 192 kHz (step 12) with two
  // samples pending, one output moves the position to 12; one sample is dropped and the position
  // becomes 11.
  const std::uint64_t keep_from = std::min<std::uint64_t>(r.pending.empty() ? 0 : r.pending.size() - 1, index);
  r.pending.erase(r.pending.begin(), r.pending.begin() + static_cast<std::ptrdiff_t>(keep_from));
  r.position -= static_cast<double>(keep_from);
  return out;
}

std::vector<float> to_mono_16k(std::span<const float> interleaved, std::uint32_t sample_rate,
                               std::uint16_t channel_count) {
  const std::size_t channels = channel_count == 0 ? 1 : channel_count;
  std::vector<float> mono;
  mono.reserve((interleaved.size() + channels - 1) / channels);
  for (std::size_t start = 0; start < interleaved.size(); start += channels) {
    const auto frame = interleaved.subspan(start, std::min(channels, interleaved.size() - start));
    mono.push_back(average(frame, static_cast<float>(frame.size())));
  }

  const std::uint32_t rate = sample_rate == 0 ? 1 : sample_rate;
  if (rate == speech_sample_rate) return mono;

  const double step = static_cast<double>(rate) / 16000.0;
  const auto count = static_cast<std::size_t>(static_cast<double>(mono.size()) / step);
  std::vector<float> out;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const double position = static_cast<double>(k) * step;
    const std::uint64_t index = std::min<std::uint64_t>(index_of(position), mono.size() - 1);
    // The last sample has no right neighbour and stands in for it, so the tail repeats its value.
    const float next = index + 1 < mono.size() ? mono[index + 1] : mono[index];
    out.push_back(interpolate(mono[index], next, position, index));
  }
  return out;
}

}  // namespace morvik::voice
