/*
 * Stands in for the audio layer so a test can choose which opening step fails, then push samples
 * and errors by hand. Opening goes from FakeAudio to a device to a stream; building the stream
 * hands both callbacks back to FakeAudio, where the test's calls reach them until the stream is
 * destroyed. Device and stream hold only a reference, so the FakeAudio must outlive them. One
 * mutex guards the callbacks and the event list; the public settings are unguarded.
 */
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/voice/audio_input.hpp"

namespace morvik::test {

using voice::AudioHost;
using voice::InputConfig;
using voice::InputDevice;
using voice::InputStream;
using voice::RawInputCallback;
using voice::SampleFormat;
using voice::StreamErrorCallback;

// An audio layer whose stream the test drives: `deliver` plays the part of
// the layer's stream thread.
class FakeAudio final : public AudioHost {
 public:
  bool has_device = true;
  bool throw_on_open = false;
  std::optional<std::string> host_error, config_error, build_error, play_error;
  InputConfig config{1, 16'000, SampleFormat::F32};

  Resultado<std::unique_ptr<InputDevice>> default_input_device() override;

  // The callback runs with the mutex held, so it must not call `events` or destroy the stream,
  // which would lock the same mutex again. The size passed is a count of samples, not bytes, and
  // Sample is not checked against `config`.
  template <typename Sample>
  void deliver(const std::vector<Sample>& samples) {
    std::lock_guard lock(mutex_);
    if (data_) data_(samples.data(), samples.size());
  }
  void report_error(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (error_) error_(text);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  friend class FakeDevice;
  friend class FakeStream;
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }

  std::mutex mutex_;
  std::vector<std::string> events_;
  RawInputCallback data_;
  StreamErrorCallback error_;
};

class FakeStream final : public InputStream {
 public:
  explicit FakeStream(FakeAudio& audio) : audio_(audio) {}
  // Waits for a callback running on another thread, then clears both, so a later `deliver` does
  // nothing.
  ~FakeStream() override {
    std::lock_guard lock(audio_.mutex_);
    audio_.data_ = nullptr;
    audio_.error_ = nullptr;
    audio_.events_.push_back("release");
  }
  Resultado<void> play() override {
    audio_.record("play");
    if (audio_.play_error) return falha(*audio_.play_error);
    return {};
  }

 private:
  FakeAudio& audio_;
};

class FakeDevice final : public InputDevice {
 public:
  explicit FakeDevice(FakeAudio& audio) : audio_(audio) {}
  Resultado<InputConfig> default_input_config() override {
    if (audio_.config_error) return falha(*audio_.config_error);
    return audio_.config;
  }
  Resultado<std::unique_ptr<InputStream>> build_input_stream(const InputConfig&, RawInputCallback data,
                                                             StreamErrorCallback error) override {
    // `record` takes the mutex itself, so it has to come before the lock below. A refused build
    // leaves "build" with no "release" after it.
    audio_.record("build");
    if (audio_.build_error) return falha(*audio_.build_error);
    std::lock_guard lock(audio_.mutex_);
    audio_.data_ = std::move(data);
    audio_.error_ = std::move(error);
    return std::make_unique<FakeStream>(audio_);
  }

 private:
  FakeAudio& audio_;
};

inline Resultado<std::unique_ptr<InputDevice>> FakeAudio::default_input_device() {
  if (throw_on_open) throw std::runtime_error("layer crashed");
  if (host_error) return falha(*host_error);
  // No device is a success holding null, unlike `host_error`.
  if (!has_device) return std::unique_ptr<InputDevice>();
  return std::unique_ptr<InputDevice>(std::make_unique<FakeDevice>(*this));
}

}  // namespace morvik::test
