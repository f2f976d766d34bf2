/*
 * Captures the default microphone on a thread of its own and passes 16 kHz mono chunks to a sink.
 * start_microphone_capture launches the thread and waits on a promise until the stream plays or
 * has failed; the thread then sleeps on a StopSignal that stop_microphone_capture sends before
 * joining it. The samples travel separately, on the audio layer's stream thread, through
 * CaptureDataCallback. check_microphone goes through the same opening steps without playing and
 * sorts a failure into a status.
 */
#include "core/voice/microphone.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <vector>

#include "core/base/idioma.hpp"
#include "core/voice/resampler.hpp"

namespace morvik::voice {

// The capture thread waits on this until the handle stops it or goes away.
struct StopSignal {
  std::mutex mutex;
  std::condition_variable changed;
  // Remembers the stop, so a send that comes before the wait is not lost.
  bool stopped = false;

  void send() {
    {
      std::lock_guard lock(mutex);
      stopped = true;
    }
    changed.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    // The predicate also covers spurious wake-ups, which would otherwise end the capture early.
    changed.wait(lock, [&] { return stopped; });
  }
};

namespace {

// Scales to [-1, 1): -32768 gives -1.0 and 16384 gives 0.5.
float from_i16(std::int16_t value) { return static_cast<float>(value) * 0x1p-15f; }
// A float holds 24 significant bits, so large values are rounded; the greatest one becomes exactly
// 1.0.
float from_i32(std::int32_t value) { return static_cast<float>(value) * 0x1p-31f; }
// Unsigned silence sits at 32768, which is subtracted first: 32768 gives 0.0, 0 gives -1.0 and
// 49152 gives 0.5.
float from_u16(std::uint16_t value) { return (static_cast<float>(value) - 32768.0f) * 0x1p-15f; }
float from_f32(float value) { return value; }

// Converts one delivered buffer to float, then to 16 kHz mono, and hands a
// non-empty result to the sink. The scratch list keeps its capacity so the
// audio thread does not allocate for it after the first buffers.
template <typename Sample, float (*convert)(Sample)>
struct CaptureDataCallback {
  std::vector<float> scratch;
  // Kept from one buffer to the next, together with the scratch list, for as long as the stream
  // holds this callback.
  CaptureResampler resampler;
  MicrophoneSink sink;

  void operator()(const void* data, std::size_t count) {
    scratch.clear();
    scratch.reserve(count);
    const auto* samples = static_cast<const Sample*>(data);
    for (std::size_t i = 0; i < count; ++i) scratch.push_back(convert(samples[i]));
    const std::vector<float> mono = downmix_and_resample(resampler, scratch);
    // A buffer may yield no output samples yet, and the sink is not called for those.
    if (!mono.empty()) sink(mono);
  }
};

void report_stream_error(std::string_view description) {
  std::fputs(fmt::format("microfone: {}\n", description).c_str(), stderr);
}

std::string could_not_open(std::string_view reason) {
  return fmt::format(fmt::runtime(tr("não foi possível abrir o microfone: {}", "couldn’t open the microphone: {}")),
                     reason);
}

const char* no_microphone_text() { return tr("nenhum microfone encontrado", "no microphone found"); }

// Everything the capture thread builds lives in here, so a failure releases
// it (the sink included) before the caller hears of it.
Resultado<std::unique_ptr<InputStream>> open_playing_stream(AudioHost& host, MicrophoneSink sink) {
  auto device = host.default_input_device();
  if (!device) return std::unexpected(device.error());
  // An error and a null device are separate outcomes: the host failed, or it works but has no
  // input.
  if (!*device) return falha(no_microphone_text());
  auto config = (*device)->default_input_config();
  if (!config) return std::unexpected(config.error());
  auto stream = build_input_stream_for_format(**device, *config, std::move(sink));
  if (!stream) return stream;
  // On this return the stream just built is released, since only a playing one may leave the
  // function.
  if (auto played = (*stream)->play(); !played) return std::unexpected(played.error());
  return stream;
}

// Sets the promise once, with either outcome, and opens and releases the stream on this same
// thread.
void run_microphone_capture(AudioHost& host, std::promise<Resultado<void>>& startup, StopSignal& stop,
                            MicrophoneSink sink) {
  auto stream = open_playing_stream(host, std::move(sink));
  if (!stream) {
    startup.set_value(std::unexpected(stream.error()));
    return;
  }
  startup.set_value({});
  stop.wait();
  // Once this returns no callback runs, so whoever joins the thread knows that the sink will not
  // be called again.
  stream->reset();
}

MicrophoneStatus classify_failure(std::string text) {
  if (is_access_denied(text)) return {MicrophoneStatus::Kind::blocked, {}};
  return {MicrophoneStatus::Kind::other, std::move(text)};
}

}  // namespace

Resultado<std::unique_ptr<InputStream>> build_input_stream_for_format(InputDevice& device, const InputConfig& config,
                                                                      MicrophoneSink sink) {
  // Built from the device's own channel count and rate, then placed in whichever callback fits the
  // sample format.
  const auto resampler = make_capture_resampler(config.channels, config.sample_rate);
  RawInputCallback callback;
  switch (config.format) {
    case SampleFormat::I16:
      callback = CaptureDataCallback<std::int16_t, from_i16>{{}, resampler, std::move(sink)};
      break;
    case SampleFormat::I32:
      callback = CaptureDataCallback<std::int32_t, from_i32>{{}, resampler, std::move(sink)};
      break;
    case SampleFormat::U16:
      callback = CaptureDataCallback<std::uint16_t, from_u16>{{}, resampler, std::move(sink)};
      break;
    case SampleFormat::F32: callback = CaptureDataCallback<float, from_f32>{{}, resampler, std::move(sink)}; break;
    // The remaining formats, F64 for example, have no converter here and are refused by name
    // before the device is asked for a stream.
    default:
      return falha(fmt::format(fmt::runtime(tr("formato de áudio não suportado: {}", "unsupported audio format: {}")),
                               sample_format_name(config.format)));
  }
  return device.build_input_stream(config, std::move(callback), report_stream_error);
}

Resultado<void> start_microphone_capture(MicrophoneCapture& capture, MicrophoneSink sink) {
  // A handle holds one capture at a time; assigning over a thread that is still joinable would end
  // the process.
  stop_microphone_capture(capture);

  // Shared with the thread, because the handle drops its own reference before the join while the
  // thread may still be using the signal.
  auto stop = std::make_shared<StopSignal>();
  std::promise<Resultado<void>> startup;
  // The future has to be taken before the promise moves into the thread.
  auto started = startup.get_future();
  std::thread thread;
  try {
    // The lambda is mutable because the promise is set and the sink is moved out of it.
    thread = std::thread([host = capture.host_, stop, sink = std::move(sink), startup = std::move(startup)]() mutable {
      try {
        run_microphone_capture(*host, startup, *stop, std::move(sink));
      } catch (...) {
        // Ends without reporting; the caller hears of it through the broken promise.
      }
    });
  } catch (const std::system_error&) {
    return falha(tr("a captura do microfone terminou sem iniciar", "microphone capture ended before starting"));
  }

  Resultado<void> outcome;
  try {
    // Blocks until the thread reports. If it ended by an exception before reporting, the promise
    // is destroyed unset and get() throws future_error.
    outcome = started.get();
  } catch (const std::future_error&) {
    // Destroying a joinable std::thread terminates the process, so it is let go before the return.
    thread.detach();
    return falha(tr("a captura do microfone terminou sem iniciar", "microphone capture ended before starting"));
  }
  // The handle takes the signal and thread only after success, so running() stays false after a
  // failed start.
  if (outcome) {
    capture.stop_ = std::move(stop);
    capture.thread_ = std::move(thread);
    return {};
  }
  // After reporting a failure the thread has only to return, so this wait is short.
  thread.join();
  if (is_access_denied(outcome.error().texto)) return falha(microphone_blocked_text());
  return falha(could_not_open(outcome.error().texto));
}

// Sends the signal before joining, as the thread sleeps until it arrives. It must not be called
// from the sink: the join would wait for the stream's release, which in turn waits for that
// callback to finish.
void stop_microphone_capture(MicrophoneCapture& capture) {
  if (capture.stop_) {
    capture.stop_->send();
    capture.stop_.reset();
  }
  if (capture.thread_.joinable()) capture.thread_.join();
}

// A thread member that is still joinable at destruction would terminate the process.
MicrophoneCapture::~MicrophoneCapture() { stop_microphone_capture(*this); }

MicrophoneStatus check_microphone(AudioHost& host) {
  auto device = host.default_input_device();
  if (!device) return classify_failure(device.error().texto);
  if (!*device) return {MicrophoneStatus::Kind::no_microphone, {}};
  auto config = (*device)->default_input_config();
  if (!config) return classify_failure(config.error().texto);
  // The empty sink is never fed, because the stream is not played and is released on return.
  // Building it still brings out a refused access or an unsupported format.
  auto stream = build_input_stream_for_format(**device, *config, [](std::span<const float>) {});
  if (!stream) return classify_failure(stream.error().texto);
  return {MicrophoneStatus::Kind::available, {}};
}

const char* microphone_blocked_text() {
  return tr(
      "o acesso ao microfone foi negado: confira se seu usuário pode abrir o dispositivo em /dev/snd (grupo audio ou sessão ativa), se o PipeWire ou o PulseAudio mostra a entrada sem silenciá-la (Configurações > Som ou pavucontrol) e, no GNOME, Configurações > Privacidade > Microfone",
      "access to the microphone was denied: check that your user can open the device in /dev/snd (the audio group or an active session), that PipeWire or PulseAudio lists the input unmuted (Settings > Sound or pavucontrol) and, on GNOME, Settings > Privacy > Microphone");
}

// Lowers the text and searches it for known phrases, so "Permission denied" matches through
// "denied".
bool is_access_denied(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language; Turkish rules would turn
  // "I" into a dotless letter and miss "DENIED".
  unicode.toLower(icu::Locale::getRoot());
  std::string lower;
  unicode.toUTF8String(lower);
  // New phrases must be in lower case, since the text they are compared with has been lowered.
  for (std::string_view needle : {"0x80070005", "access is denied", "acesso negado", "denied"}) {
    if (lower.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace morvik::voice
