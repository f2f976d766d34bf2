// Real-time factors of the dictation's audio path: the resampler over 48 kHz
// stereo and the segmenter over 16 kHz mono, each beside a baseline pass that
// only sums the squares of the same samples, and the transcription time per
// second of audio with the synthetic model (a real whisper.cpp run end to end
// on tiny weights). "rtf" is processing time over audio time: 0.01 means a
// hundred times faster than the audio plays.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <span>
#include <vector>

#include "core/voice/recognition.hpp"
#include "core/voice/resampler.hpp"
#include "core/voice/segmenter.hpp"
#include "tests/fakes/voice/synthetic_model.hpp"

namespace {

using namespace morvik::voice;

constexpr double audio_seconds = 60.0;

// Speech-like bursts: 1.5 s of a loud tone, then 0.8 s of near silence.
std::vector<float> bursts(std::uint32_t rate, std::uint16_t channels, double seconds) {
  std::vector<float> samples;
  const auto frames = static_cast<std::size_t>(seconds * rate);
  samples.reserve(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const bool loud = std::fmod(t, 2.3) < 1.5;
    const auto value = static_cast<float>((loud ? 0.3 : 0.001) * std::sin(2 * M_PI * 220 * t));
    for (std::uint16_t c = 0; c < channels; ++c) samples.push_back(value);
  }
  return samples;
}

// Times the benchmark's loop itself, so the factor is a plain number.
class RealTimeFactor {
 public:
  RealTimeFactor(benchmark::State& state, double audio_seconds_per_iteration)
      : state_(state), audio_(audio_seconds_per_iteration), start_(std::chrono::steady_clock::now()) {}
  ~RealTimeFactor() {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_;
    if (state_.iterations() > 0) state_.counters["rtf"] = spent.count() / (audio_ * state_.iterations());
  }

 private:
  benchmark::State& state_;
  double audio_;
  std::chrono::steady_clock::time_point start_;
};

void BM_BaselineSumOfSquares48kStereo(benchmark::State& state) {
  const auto input = bursts(48'000, 2, audio_seconds);
  const RealTimeFactor factor(state, audio_seconds);
  for (auto _ : state) {
    double sum = 0;
    for (float s : input) sum += s * s;
    benchmark::DoNotOptimize(sum);
  }
}

// Fed in 10 ms callbacks, as a device delivers it.
void BM_Resampler48kStereo(benchmark::State& state) {
  const auto input = bursts(48'000, 2, audio_seconds);
  constexpr std::size_t chunk = 480 * 2;
  const RealTimeFactor factor(state, audio_seconds);
  for (auto _ : state) {
    CaptureResampler resampler = make_capture_resampler(2, 48'000);
    for (std::size_t at = 0; at < input.size(); at += chunk) {
      const std::size_t n = std::min(chunk, input.size() - at);
      benchmark::DoNotOptimize(downmix_and_resample(resampler, std::span(input).subspan(at, n)));
    }
  }
}

void BM_BaselineSumOfSquares16kMono(benchmark::State& state) {
  const auto input = bursts(16'000, 1, audio_seconds);
  const RealTimeFactor factor(state, audio_seconds);
  for (auto _ : state) {
    double sum = 0;
    for (float s : input) sum += s * s;
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Segmenter16kMono(benchmark::State& state) {
  const auto input = bursts(16'000, 1, audio_seconds);
  constexpr std::size_t chunk = 160;
  const RealTimeFactor factor(state, audio_seconds);
  for (auto _ : state) {
    EnergySegmenter segmenter;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
      const std::size_t n = std::min(chunk, input.size() - at);
      benchmark::DoNotOptimize(energy_segmenter_push(segmenter, std::span(input).subspan(at, n)));
    }
  }
}

void BM_TranscribeSyntheticModel(benchmark::State& state) {
  const auto model = std::filesystem::temp_directory_path() / ("morvik-bench-model-" + std::to_string(getpid()));
  morvik::test::write_synthetic_whisper_model(model);
  auto context = load_whisper(model.string());
  std::filesystem::remove(model);
  if (!context) {
    state.SkipWithError(context.error().texto.c_str());
    return;
  }
  const double seconds = 5.0;
  const auto speech = bursts(16'000, 1, seconds);
  const RealTimeFactor factor(state, seconds);
  for (auto _ : state) benchmark::DoNotOptimize(transcribe(**context, speech, "Morvik, API"));
}

BENCHMARK(BM_BaselineSumOfSquares48kStereo);
BENCHMARK(BM_Resampler48kStereo);
BENCHMARK(BM_BaselineSumOfSquares16kMono);
BENCHMARK(BM_Segmenter16kMono);
BENCHMARK(BM_TranscribeSyntheticModel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
