/*
 * Captures sound from the system's default input device through PortAudio. The host finds the
 * device, the device reports a configuration and opens a stream, and the stream passes raw samples
 * to the caller's callback once play is called. Device and stream share one library handle, so
 * PortAudio is shut down only after the last of them is gone. PortAudio's error codes are turned
 * into text and returned as failures, while an input overflow is reported through the stream's
 * error callback.
 */
#include <portaudio.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "core/voice/audio_input.hpp"

namespace morvik::voice {

namespace {

// PortAudio's initialisation is reference-counted but not thread-safe; every
// device and stream holds one reference so the library outlives them.
class PortAudioLibrary {
 public:
  static Resultado<std::shared_ptr<PortAudioLibrary>> acquire() {
    static std::mutex mutex;
    // A weak reference lets later callers share a live library without keeping it running by
    // itself.
    static std::weak_ptr<PortAudioLibrary> current;
    std::lock_guard lock(mutex);
    if (auto live = current.lock()) return live;
    // A failed start isn't remembered, so the next call tries again.
    if (PaError error = Pa_Initialize(); error != paNoError) return falha(describe(error));
    std::shared_ptr<PortAudioLibrary> library(new PortAudioLibrary, [](PortAudioLibrary* p) {
      // Takes the same mutex as acquire, so starting and terminating never overlap. If a new
      // acquire gets in after the last reference went but before this lock, PortAudio's own count
      // goes to two and this call only brings it back to one.
      std::lock_guard lock(mutex);
      Pa_Terminate();
      delete p;
    });
    current = library;
    return library;
  }

  static std::string describe(PaError error) {
    std::string text = Pa_GetErrorText(error);
    // The general text for this code says little, so the host system's own message is added when
    // there is one.
    if (error == paUnanticipatedHostError) {
      if (const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo(); host && host->errorText && *host->errorText) {
        text += ": ";
        text += host->errorText;
      }
    }
    return text;
  }

 private:
  PortAudioLibrary() = default;
};

// PortAudio keeps a raw pointer to this for the life of the stream, so it sits on the heap at a
// fixed address and is owned by the stream object.
struct CallbackState {
  RawInputCallback data;
  StreamErrorCallback error;
  int channels = 1;
};

// Called by PortAudio on its own thread, so both callbacks must be quick and must not assume the
// thread that opened the stream.
int on_input(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
             PaStreamCallbackFlags flags, void* user) {
  auto* state = static_cast<CallbackState*>(user);
  // An overflow means that earlier input was lost; the current buffer is still delivered below.
  if (flags & paInputOverflow) state->error("input overflow");
  // The count passed on is in samples, not frames or bytes: 256 stereo frames give 512.
  if (input) state->data(input, static_cast<std::size_t>(frames) * static_cast<std::size_t>(state->channels));
  return paContinue;
}

class PortAudioStream final : public InputStream {
 public:
  PortAudioStream(std::shared_ptr<PortAudioLibrary> library, std::unique_ptr<CallbackState> state)
      : library_(std::move(library)), state_(std::move(state)) {}
  // Closes the stream before the members go, so no callback can run on a destroyed state. Aborting
  // rather than stopping avoids waiting for pending buffers.
  ~PortAudioStream() override {
    if (!stream_) return;
    if (Pa_IsStreamActive(stream_) == 1) Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
  }

  // Gives Pa_OpenStream the place to write the opened stream, which the destructor then closes.
  PaStream** handle() { return &stream_; }
  CallbackState* state() { return state_.get(); }

  Resultado<void> play() override {
    // An opened stream delivers nothing until it is started.
    if (PaError error = Pa_StartStream(stream_); error != paNoError) return falha(PortAudioLibrary::describe(error));
    return {};
  }

 private:
  // Declared first and so destroyed last: the library must outlive the stream's closing.
  std::shared_ptr<PortAudioLibrary> library_;
  std::unique_ptr<CallbackState> state_;
  PaStream* stream_ = nullptr;
};

// PortAudio has no unsigned 16-bit samples; the capture never asks for the
// other formats.
std::optional<PaSampleFormat> portaudio_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::I16: return paInt16;
    case SampleFormat::I32: return paInt32;
    case SampleFormat::F32: return paFloat32;
    default: return std::nullopt;
  }
}

class PortAudioDevice final : public InputDevice {
 public:
  PortAudioDevice(std::shared_ptr<PortAudioLibrary> library, PaDeviceIndex index)
      : library_(std::move(library)), index_(index) {}

  // PortAudio converts whatever the device delivers into float, its own
  // full-scale form; mono or stereo as the device has, at its default rate.
  Resultado<InputConfig> default_input_config() override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) return falha(PortAudioLibrary::describe(paInvalidDevice));
    if (info->maxInputChannels < 1) return falha(PortAudioLibrary::describe(paInvalidChannelCount));
    InputConfig config;
    // A device with 8 channels is opened with 2, and one with a single channel stays mono.
    config.channels = static_cast<std::uint16_t>(std::min(info->maxInputChannels, 2));
    config.sample_rate = static_cast<std::uint32_t>(info->defaultSampleRate);
    config.format = SampleFormat::F32;
    return config;
  }

  Resultado<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config, RawInputCallback data,
                                                             StreamErrorCallback error) override {
    const auto format = portaudio_format(config.format);
    if (!format) return falha(PortAudioLibrary::describe(paSampleFormatNotSupported));
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) return falha(PortAudioLibrary::describe(paInvalidDevice));

    auto state = std::make_unique<CallbackState>(CallbackState{std::move(data), std::move(error), config.channels});
    // Created before the open, so the state already has its owner and final address when PortAudio
    // receives the pointer.
    auto stream = std::make_unique<PortAudioStream>(library_, std::move(state));
    PaStreamParameters parameters{};
    parameters.device = index_;
    parameters.channelCount = config.channels;
    parameters.sampleFormat = *format;
    parameters.suggestedLatency = info->defaultLowInputLatency;
    // The null output makes the stream input-only. PortAudio picks the buffer size, so the
    // callback must accept any number of frames.
    const PaError opened = Pa_OpenStream(stream->handle(), &parameters, nullptr, config.sample_rate,
                                         paFramesPerBufferUnspecified, paNoFlag, on_input, stream->state());
    if (opened != paNoError) return falha(PortAudioLibrary::describe(opened));
    return std::unique_ptr<InputStream>(std::move(stream));
  }

 private:
  std::shared_ptr<PortAudioLibrary> library_;
  PaDeviceIndex index_;
};

class PortAudioHost final : public AudioHost {
 public:
  Resultado<std::unique_ptr<InputDevice>> default_input_device() override {
    auto library = PortAudioLibrary::acquire();
    if (!library) return std::unexpected(library.error());
    // Valid only once the library is initialised, hence after acquire.
    const PaDeviceIndex index = Pa_GetDefaultInputDevice();
    // Having no input device is a success with a null pointer, so callers must check the pointer
    // as well as the result.
    if (index == paNoDevice) return std::unique_ptr<InputDevice>();
    return std::unique_ptr<InputDevice>(std::make_unique<PortAudioDevice>(std::move(*library), index));
  }
};

}  // namespace

AudioHost& default_audio_host() {
  // Created on first use and shared by all callers; PortAudio itself isn't started until a device
  // is requested.
  static PortAudioHost host;
  return host;
}

}  // namespace morvik::voice
