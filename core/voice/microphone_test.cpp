/*
 * Checks microphone probing and capture against FakeAudio, a scripted audio layer whose fields set
 * the device, its format and the step that fails. A test sets those fields, starts a
 * MicrophoneCapture with a sink, pushes samples through deliver and compares what reached the
 * sink, the returned error text or the recorded events. Captured gathers the chunks and must
 * outlive the capture that feeds it, so the tests declare it first. The expected texts are
 * Portuguese unless LanguageGuard switches the global language. The last test uses the machine's
 * real audio layer and so checks only that probe and start agree.
 */
#include "core/voice/microphone.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/idioma.hpp"
#include "tests/fakes/voice/fake_audio.hpp"

namespace morvik::voice {
namespace {

using test::FakeAudio;

// Collects what the capture hands over, from whichever thread.
struct Captured {
  std::mutex mutex;
  std::vector<std::vector<float>> chunks;

  MicrophoneSink sink() {
    // The closure holds a pointer to this object, and the chunk is a view that owns no samples, so
    // the samples are copied out under the lock before the call returns.
    return [this](std::span<const float> chunk) {
      std::lock_guard lock(mutex);
      chunks.emplace_back(chunk.begin(), chunk.end());
    };
  }
  std::vector<std::vector<float>> taken() {
    std::lock_guard lock(mutex);
    // Returns a copy made under the lock, so a test can compare it while another thread may still
    // be adding chunks.
    return chunks;
  }
};

class LanguageGuard {
 public:
  // Reads the current language in the initializer list, before the body changes it. The destructor
  // puts that value back, so the process-wide setting does not leak into later tests.
  explicit LanguageGuard(bool english) : before_(is_english()) { set_global_language(english); }
  ~LanguageGuard() { set_global_language(before_); }

 private:
  bool before_;
};

TEST(MicrophoneCapture, ConvertsEachAcceptedSampleFormat) {
  FakeAudio audio;
  Captured received;
  MicrophoneCapture capture(audio);
  // Signed 16-bit samples are divided by 32768: -32768 gives -1.0 and 16384 gives 0.5, while the
  // largest value, 32767, stays just below 1.0.
  const std::vector<float> expected_i16 = {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f};

  // The format is set before each start because a running capture keeps the one it was started
  // with. The next start replaces that capture, so no stop is needed in between.
  audio.config.format = SampleFormat::I16;
  ASSERT_TRUE(start_microphone_capture(capture, received.sink()));
  audio.deliver(std::vector<std::int16_t>{-32768, 0, 16384, 32767});

  audio.config.format = SampleFormat::I32;
  ASSERT_TRUE(start_microphone_capture(capture, received.sink()));
  // The divisor here is 2^31, so INT32_MIN gives -1.0 and 1 << 30 gives 0.5.
  audio.deliver(std::vector<std::int32_t>{INT32_MIN, 0, 1 << 30});

  audio.config.format = SampleFormat::U16;
  ASSERT_TRUE(start_microphone_capture(capture, received.sink()));
  // Unsigned samples are centred on 32768 first: 0 becomes -1.0, 32768 becomes 0.0, and 49152 -
  // 32768 = 16384 becomes 0.5.
  audio.deliver(std::vector<std::uint16_t>{0, 32768, 49152});

  audio.config.format = SampleFormat::F32;
  ASSERT_TRUE(start_microphone_capture(capture, received.sink()));
  audio.deliver(std::vector<float>{0.25f, -0.75f});

  stop_microphone_capture(capture);
  EXPECT_EQ(received.taken(),
            (std::vector<std::vector<float>>{expected_i16, {-1.0f, 0.0f, 0.5f}, {-1.0f, 0.0f, 0.5f}, {0.25f, -0.75f}}));
}

TEST(MicrophoneCapture, FollowsTheDeviceLayoutAndSkipsEmptyChunks) {
  FakeAudio audio;
  audio.config = {2, 48'000, SampleFormat::F32};
  Captured received;
  MicrophoneCapture capture(audio);
  ASSERT_TRUE(start_microphone_capture(capture, received.sink()));
  audio.deliver(std::vector<float>{0.5f, 0.25f});  // one frame: nothing to interpolate yet
  audio.deliver(std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f});
  // Averaging the two channels gives the frames 0.375, 0, 0, 0.75, 0 over both deliveries. Taking
  // one frame in three leaves frames 0 and 3, that is 0.375 and 0.75. The first frame must
  // therefore be carried over to the second delivery, and the first delivery must not produce an
  // empty chunk.
  EXPECT_EQ(received.taken(), (std::vector<std::vector<float>>{{0.375f, 0.75f}}));
}

// One way for the microphone to fail: arrange sets it up in a fresh FakeAudio, start_error is the
// exact text a start must return, and probe is the status check_microphone must give for the same
// setup.
struct FailureCase {
  const char* name;
  void (*arrange)(FakeAudio&);
  std::string start_error;
  MicrophoneStatus probe;
};

TEST(MicrophoneCapture, ExplainsWhyTheMicrophoneCannotBeUsed) {
  using Kind = MicrophoneStatus::Kind;
  // Shared by the rows where access is denied: the advice replaces the system's own message,
  // whichever step was refused.
  const std::string blocked =
      "o acesso ao microfone foi negado: confira se seu usuário pode abrir o dispositivo em /dev/snd (grupo audio ou sessão ativa), se o PipeWire ou o PulseAudio mostra a entrada sem silenciá-la (Configurações > Som ou pavucontrol) e, no GNOME, Configurações > Privacidade > Microfone";
  const FailureCase cases[] = {
      {"no device",
       [](FakeAudio& a) { a.has_device = false; },
       "não foi possível abrir o microfone: nenhum microfone encontrado",
       {Kind::no_microphone, {}}},
      {"layer cannot start",
       [](FakeAudio& a) { a.host_error = "no audio server"; },
       "não foi possível abrir o microfone: no audio server",
       {Kind::other, "no audio server"}},
      {"configuration denied by code",
       [](FakeAudio& a) { a.config_error = "activation failed (0x80070005)"; },
       blocked,
       {Kind::blocked, {}}},
      {"stream denied in Portuguese",
       [](FakeAudio& a) { a.build_error = "Acesso negado."; },
       blocked,
       {Kind::blocked, {}}},
      {"stream cannot be built",
       [](FakeAudio& a) { a.build_error = "device unplugged"; },
       "não foi possível abrir o microfone: device unplugged",
       {Kind::other, "device unplugged"}},
      {"stream cannot play (the probe never plays)",
       [](FakeAudio& a) { a.play_error = "device busy"; },
       "não foi possível abrir o microfone: device busy",
       {Kind::available, {}}},
      {"unsigned 8-bit device",
       [](FakeAudio& a) { a.config.format = SampleFormat::U8; },
       "não foi possível abrir o microfone: formato de áudio não suportado: U8",
       {Kind::other, "formato de áudio não suportado: U8"}},
      {"64-bit float device",
       [](FakeAudio& a) { a.config.format = SampleFormat::F64; },
       "não foi possível abrir o microfone: formato de áudio não suportado: F64",
       {Kind::other, "formato de áudio não suportado: F64"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAudio audio;
    c.arrange(audio);
    // The probe runs before the start on the same fake. The two differ in the play_error row,
    // where the probe reports the microphone as available because it does not play the stream.
    EXPECT_EQ(check_microphone(audio), c.probe);

    // The sink holds a copy of this pointer, so the use count shows whether a copy of the sink is
    // still alive. A count of 1 means that just this local one is left.
    auto token = std::make_shared<int>(0);
    MicrophoneCapture capture(audio);
    const auto started = start_microphone_capture(capture, [token](std::span<const float>) {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().texto, c.start_error);
    EXPECT_FALSE(capture.running());
    EXPECT_EQ(token.use_count(), 1) << "the sink is released after a failed start";
  }
}

TEST(MicrophoneCapture, RefusesEveryOtherSampleFormatByName) {
  for (SampleFormat format : {SampleFormat::I8, SampleFormat::I64, SampleFormat::U32, SampleFormat::U64}) {
    FakeAudio audio;
    audio.config.format = format;
    const auto status = check_microphone(audio);
    EXPECT_EQ(status.text, "formato de áudio não suportado: " + std::string(sample_format_name(format)));
  }
}

TEST(MicrophoneCapture, TextsFollowTheLanguage) {
  LanguageGuard english(true);
  FakeAudio audio;
  audio.has_device = false;
  MicrophoneCapture capture(audio);
  EXPECT_EQ(start_microphone_capture(capture, [](std::span<const float>) {}).error().texto,
            "couldn’t open the microphone: no microphone found");
  // The same capture object is started again after a failure. The refusal now comes from playing
  // the stream, and its capitals must not hide it from the denial check.
  audio.has_device = true;
  audio.play_error = "ACCESS IS DENIED";
  EXPECT_EQ(
      start_microphone_capture(capture, [](std::span<const float>) {}).error().texto,
      "access to the microphone was denied: check that your user can open the device in /dev/snd (the audio group or an active session), that PipeWire or PulseAudio lists the input unmuted (Settings > Sound or pavucontrol) and, on GNOME, Settings > Privacy > Microphone");
  audio.play_error.reset();
  audio.config.format = SampleFormat::U8;
  EXPECT_EQ(check_microphone(audio).text, "unsupported audio format: U8");
}

TEST(MicrophoneCapture, StartingAgainStopsTheRunningCaptureFirst) {
  FakeAudio audio;
  Captured first, second;
  MicrophoneCapture capture(audio);
  ASSERT_TRUE(start_microphone_capture(capture, first.sink()));
  ASSERT_TRUE(start_microphone_capture(capture, second.sink()));
  // The first stream is released before the second is built, so the two never hold the device
  // together.
  EXPECT_EQ(audio.events(), (std::vector<std::string>{"build", "play", "release", "build", "play"}));
  audio.deliver(std::vector<float>{0.5f});
  EXPECT_TRUE(first.taken().empty());
  EXPECT_EQ(second.taken().size(), 1u);

  stop_microphone_capture(capture);
  // A second stop must do nothing harmful: the capture stays stopped and the last event is still
  // the release.
  stop_microphone_capture(capture);
  EXPECT_FALSE(capture.running());
  EXPECT_EQ(audio.events().back(), "release");
  audio.deliver(std::vector<float>{0.5f});
  EXPECT_EQ(second.taken().size(), 1u) << "no chunk after the stop";
}

TEST(MicrophoneCapture, DroppingTheHandleStopsTheCapture) {
  FakeAudio audio;
  {
    MicrophoneCapture idle(audio);
    // Stopping a capture that was never started must add no event. The exact list below would show
    // it.
    stop_microphone_capture(idle);
    MicrophoneCapture capture(audio);
    ASSERT_TRUE(start_microphone_capture(capture, [](std::span<const float>) {}));
  }
  EXPECT_EQ(audio.events(), (std::vector<std::string>{"build", "play", "release"}));
}

TEST(MicrophoneCapture, ACaptureThreadThatEndsWithoutReportingFailsTheStart) {
  FakeAudio audio;
  audio.throw_on_open = true;
  MicrophoneCapture capture(audio);
  const auto started = start_microphone_capture(capture, [](std::span<const float>) {});
  ASSERT_FALSE(started);
  // The start must return an error of its own when the thread ends without a result, rather than
  // wait for one that will not come.
  EXPECT_EQ(started.error().texto, "a captura do microfone terminou sem iniciar");
  EXPECT_FALSE(capture.running());
}

TEST(MicrophoneCapture, StreamErrorsGoToStandardErrorAndCaptureGoesOn) {
  FakeAudio audio;
  Captured received;
  MicrophoneCapture capture(audio);
  ASSERT_TRUE(start_microphone_capture(capture, received.sink()));
  // Capturing has to begin before the error is reported. The comparison covers the whole captured
  // output, so an extra line would fail it too.
  testing::internal::CaptureStderr();
  audio.report_error("input overflow");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "microfone: input overflow\n");
  audio.deliver(std::vector<float>{0.5f});
  EXPECT_EQ(received.taken().size(), 1u);
}

TEST(IsAccessDenied, RecognisesADeniedAccessInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"IAudioClient activation failed (0x80070005)", true},
      {"Acesso negado.", true},
      {"ACESSO NEGADO", true},
      {"Access is denied.", true},
      {"Permission DENIED by policy", true},
      {"device unplugged", false},
      {"", false},
  };
  // The code 0x80070005 is enough without the word "denied", the words match in upper or lower
  // case, and an empty text is not a denial.
  for (const auto& [text, denied] : cases) EXPECT_EQ(is_access_denied(text), denied) << text;
}

// The real layer on this machine: whatever it finds, the probe and a start agree.
TEST(MicrophoneCapture, RealHostProbeAndStartAgree) {
  const MicrophoneStatus status = check_microphone();
  MicrophoneCapture capture;
  const auto started = start_microphone_capture(capture, [](std::span<const float>) {});
  if (status.kind == MicrophoneStatus::Kind::available) {
    // The streamed message is evaluated just when the check fails, so error() is not read from a
    // successful result.
    EXPECT_TRUE(started) << started.error().texto;
  } else {
    ASSERT_FALSE(started);
    EXPECT_FALSE(started.error().texto.empty());
  }
  stop_microphone_capture(capture);
}

}  // namespace
}  // namespace morvik::voice
