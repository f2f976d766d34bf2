#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik::voice {

// The audio-capture layer under the microphone capture: a host with a default
// input device that opens streams of one sample format. Its error texts are
// its own descriptions, passed on unchanged.

enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

std::string_view sample_format_name(SampleFormat format);

struct InputConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  SampleFormat format = SampleFormat::F32;
};

// One buffer of interleaved samples of the stream's format, on the layer's
// stream thread: `samples` points at `count` values (frames times channels).
using RawInputCallback = std::function<void(const void* samples, std::size_t count)>;
// An error the layer reports while the stream runs.
using StreamErrorCallback = std::function<void(std::string_view description)>;

// Releasing a stream stops it; no callback runs after the destructor returns.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual Resultado<void> play() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual Resultado<InputConfig> default_input_config() = 0;
  // A stream with the layer's default buffer size.
  virtual Resultado<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config, RawInputCallback data,
                                                                     StreamErrorCallback error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // The default input device; nullptr when there is none.
  virtual Resultado<std::unique_ptr<InputDevice>> default_input_device() = 0;
};

// PortAudio's default host, shared by the whole process.
AudioHost& default_audio_host();

}  // namespace morvik::voice
