/*
 * Exercises abrir_microfone against a fake audio host, so no real device is needed. The first test
 * compares the exact failure text in both languages. The second follows a successful opening
 * through start, one delivered buffer and stop, and checks what the receiver was given.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "core/voice/sessao_ditado.hpp"
#include "tests/fakes/voice/fake_audio.hpp"
#include "tests/support/language.hpp"

namespace morvik::voice {
namespace {

TEST(AbrirMicrofone, SaysWhyTheMicrophoneCannotBeOpened) {
  struct Case {
    const char* name;
    bool english;
    bool has_device;
    std::optional<std::string> host_error;
    std::string text;
  };
  // The blocked cases reach the match by different routes: the first needs its capital "A" lowered
  // or its code recognised, while "access denied" matches only through the bare word "denied".
  // "dispositivo ocupado" and "device busy" contain none of the searched phrases, so their text is
  // kept after the prefix.
  const Case cases[] = {
      {"no device", false, false, std::nullopt, "nenhum microfone encontrado"},
      {"no device in English", true, false, std::nullopt, "no microphone found"},
      {"blocked by the privacy settings", false, true, "Access is denied. (0x80070005)",
       "o acesso ao microfone foi negado: confira se seu usuário pode abrir o dispositivo em /dev/snd (grupo audio ou sessão ativa), se o PipeWire ou o PulseAudio mostra a entrada sem silenciá-la (Configurações > Som ou pavucontrol) e, no GNOME, Configurações > Privacidade > Microfone"},
      {"blocked, in English", true, true, "access denied",
       "access to the microphone was denied: check that your user can open the device in /dev/snd (the audio group or an active session), that PipeWire or PulseAudio lists the input unmuted (Settings > Sound or pavucontrol) and, on GNOME, Settings > Privacy > Microphone"},
      {"any other failure keeps the layer's text", false, true, "dispositivo ocupado",
       "não foi possível abrir o microfone: dispositivo ocupado"},
      {"any other failure, in English", true, true, "device busy", "couldn’t open the microphone: device busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::LanguageGuard language(c.english);
    test::FakeAudio audio;
    audio.has_device = c.has_device;
    audio.host_error = c.host_error;
    const auto opened = abrir_microfone(audio);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().texto, c.text);
  }
}

TEST(AbrirMicrofone, CapturesOnlyOnceStartedAndHandsOver16kMono) {
  test::FakeAudio audio;
  // Stereo at 48 kHz makes both the downmix and the resampling necessary for the expected result.
  audio.config = {2, 48'000, SampleFormat::F32};
  auto opened = abrir_microfone(audio);
  ASSERT_TRUE(opened) << opened.error().texto;
  EXPECT_FALSE(opened->prefere_nativo);
  EXPECT_FALSE(opened->fabrica_nativa);
  // Opening may already have left events from the trial stream, so the later check compares
  // against this count and not against zero.
  const auto before = audio.events();

  // The receiver is called from the audio layer's side, so the list it fills is guarded.
  std::mutex lock;
  std::vector<std::tuple<std::size_t, std::uint32_t, std::uint16_t>> chunks;
  ASSERT_TRUE(opened->captura->iniciar([&](std::span<const float> samples, std::uint32_t rate, std::uint16_t channels) {
    std::lock_guard guard(lock);
    chunks.emplace_back(samples.size(), rate, channels);
  }));
  EXPECT_GT(audio.events().size(), before.size()) << "the stream is opened on start";
  audio.deliver(std::vector<float>(4'800 * 2, 0.5f));  // 100 ms of 48 kHz stereo
  opened->captura->parar();
  // Delivered after the stop, this buffer must not reach the receiver; the single chunk expected
  // below proves it.
  audio.deliver(std::vector<float>(4'800 * 2, 0.5f));

  std::lock_guard guard(lock);
  ASSERT_EQ(chunks.size(), 1u);
  const auto [size, rate, channels] = chunks.front();
  // 4,800 stereo frames become 4,800 mono samples, and 48,000 / 16,000 = 3 leaves 1,600; one
  // sample of slack is allowed for the resampler's edges.
  EXPECT_NEAR(static_cast<double>(size), 1'600.0, 1.0);
  EXPECT_EQ(rate, 16'000u);
  EXPECT_EQ(channels, 1u);
}

}  // namespace
}  // namespace morvik::voice
