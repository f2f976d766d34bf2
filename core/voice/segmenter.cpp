/*
 * Sorts a stream into speech segments, with all state held in the caller's EnergySegmenter. A push
 * collects samples in `pending` and passes whole frames to add_frame, which grows `segment` and
 * counts loud and quiet samples until a limit is reached. Flush closes what is left at the end of
 * a stream, and reset throws it away.
 */
#include "core/voice/segmenter.hpp"

#include <cmath>

namespace morvik::voice {

float frame_rms(std::span<const float> frame) {
  float sum = -0.0f;
  for (float sample : frame) sum += sample * sample;
  // The frame must not be empty: 0 / 0 would give NaN.
  return std::sqrt(sum / static_cast<float>(frame.size()));
}

namespace {

void restart_counters(EnergySegmenter& s) {
  s.speech = 0;
  s.silence = 0;
}

// Adds one measured frame; returns a segment when this frame finished one.
std::optional<std::vector<float>> add_frame(EnergySegmenter& s, std::span<const float> frame) {
  if (frame_rms(frame) >= s.threshold) {
    s.speech += frame.size();
    // A single loud frame restarts the pause, while `speech` keeps adding up across short gaps.
    s.silence = 0;
  } else if (s.segment.empty()) {
    return std::nullopt;  // leading silence is never stored
  } else {
    s.silence += frame.size();
  }
  s.segment.insert(s.segment.end(), frame.begin(), frame.end());

  // The length limit is tested before the pause and returns the piece without the minimum-speech
  // check.
  if (s.segment.size() >= s.max_length) {
    const auto cut = s.segment.begin() + static_cast<std::ptrdiff_t>(s.max_length);
    std::vector<float> finished(s.segment.begin(), cut);
    s.segment.erase(s.segment.begin(), cut);
    restart_counters(s);
    return finished;
  }
  // The counters hold samples: with the defaults the 24th quiet frame in a row (11,520) ends the
  // segment.
  if (s.silence >= s.silence_end) {
    const bool enough_speech = s.speech >= s.min_speech;
    std::vector<float> finished = std::move(s.segment);
    // A moved-from vector has no specified content, so it is cleared before reuse.
    s.segment.clear();
    restart_counters(s);
    if (enough_speech) return finished;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::vector<float>> energy_segmenter_push(EnergySegmenter& s, std::span<const float> samples) {
  std::vector<std::vector<float>> finished;
  s.pending.insert(s.pending.end(), samples.begin(), samples.end());
  std::size_t used = 0;
  while (s.pending.size() - used >= EnergySegmenter::frame_length) {
    const std::span<const float> frame(s.pending.data() + used, EnergySegmenter::frame_length);
    if (auto segment = add_frame(s, frame)) finished.push_back(std::move(*segment));
    used += EnergySegmenter::frame_length;
  }
  s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(used));
  return finished;
}

std::optional<std::vector<float>> energy_segmenter_flush(EnergySegmenter& s) {
  std::vector<float> combined = std::move(s.segment);
  s.segment.clear();
  combined.insert(combined.end(), s.pending.begin(), s.pending.end());
  s.pending.clear();
  // Read before the counters restart. The unmeasured remainder joins the segment but does not
  // count as speech.
  const bool enough_speech = s.speech >= s.min_speech;
  restart_counters(s);
  if (!enough_speech) return std::nullopt;
  return combined;
}

void energy_segmenter_reset(EnergySegmenter& s) {
  s.segment.clear();
  s.pending.clear();
  restart_counters(s);
}

}  // namespace morvik::voice
