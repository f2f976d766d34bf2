#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "core/base/erro.hpp"
#include "core/voice/audio_input.hpp"

namespace morvik::voice {

// Receives each converted chunk of 16 kHz mono samples, on the audio layer's
// stream thread.
using MicrophoneSink = std::function<void(std::span<const float>)>;

struct StopSignal;

// The handle of a running capture. Dropping it stops the capture and waits
// for its thread. Its owner serialises starting and stopping.
class MicrophoneCapture {
 public:
  explicit MicrophoneCapture(AudioHost& host = default_audio_host()) : host_(&host) {}
  ~MicrophoneCapture();
  MicrophoneCapture(const MicrophoneCapture&) = delete;
  MicrophoneCapture& operator=(const MicrophoneCapture&) = delete;

  bool running() const { return thread_.joinable(); }

 private:
  friend Resultado<void> start_microphone_capture(MicrophoneCapture& capture, MicrophoneSink sink);
  friend void stop_microphone_capture(MicrophoneCapture& capture);

  AudioHost* host_;
  std::shared_ptr<StopSignal> stop_;
  std::thread thread_;
};

// Stops what the handle still holds, then opens the default input device and
// returns once its stream plays, or with the reason it could not.
Resultado<void> start_microphone_capture(MicrophoneCapture& capture, MicrophoneSink sink);

// Stops the capture and waits for its thread; harmless on an idle handle.
void stop_microphone_capture(MicrophoneCapture& capture);

struct MicrophoneStatus {
  enum class Kind { available, no_microphone, blocked, other };
  Kind kind = Kind::available;
  std::string text;  // the layer's description, for `other`

  bool operator==(const MicrophoneStatus&) const = default;
};

// Opens the default input device and builds a stream without starting it.
MicrophoneStatus check_microphone(AudioHost& host = default_audio_host());

// Whether a layer's error text describes a denied access (the system's privacy block).
bool is_access_denied(std::string_view text);

// What a denied access tells the user: where a Linux desktop keeps that
// permission and what else can hold the device back.
// Thread: any.
const char* microphone_blocked_text();

// Builds a stream of the configuration's format that hands the sink 16 kHz mono
// chunks; the formats other than I16, I32, U16 and F32 are refused.
Resultado<std::unique_ptr<InputStream>> build_input_stream_for_format(InputDevice& device, const InputConfig& config,
                                                                      MicrophoneSink sink);

}  // namespace morvik::voice
