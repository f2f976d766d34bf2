/*
 * Runs load_whisper and transcribe against the real library, with broken model files and with a
 * small synthetic model. Speech is made on the spot by spoken, which needs espeak-ng and sox under
 * /usr/bin. Since the synthetic model's words mean nothing, the end-to-end test checks the form of
 * the result and not its content.
 */
#include "core/voice/recognition.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "core/base/utf8.hpp"
#include "tests/fakes/voice/synthetic_model.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::voice {
namespace {

// Portuguese speech from espeak-ng, converted by sox to 16 kHz mono floats.
std::vector<float> spoken(const test::TempDir& dir, const std::string& text) {
  const auto wav = dir / "fala.wav";
  const auto raw = dir / "fala.f32";
  const auto said = test::run_process({"/usr/bin/espeak-ng", "-v", "pt", "-w", wav.string(), text});
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
  // one; the caller's length check catches missing audio.
  EXPECT_EQ(said.exit_code, 0) << said.err;
  const auto converted = test::run_process(
      {"/usr/bin/sox", wav.string(), "-r", "16000", "-c", "1", "-e", "floating-point", "-b", "32", raw.string()});
  EXPECT_EQ(converted.exit_code, 0) << converted.err;
  const std::string bytes = test::read_file(raw);
  std::vector<float> samples(bytes.size() / sizeof(float));
  // The file has no header, so its bytes are the floats themselves; four bytes make one sample.
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

TEST(Recognition, ModelsThatCannotBeLoadedAreReported) {
  test::TempDir dir;
  test::write_file(dir / "corrupt.bin", "this is not a model at all");
  // The explicit length 3 keeps the NUL inside the string. That path is refused before the library
  // is called, while the other two fail inside it.
  const std::pair<const char*, std::string> cases[] = {
      {"corrupt file", (dir / "corrupt.bin").string()},
      {"missing file", (dir / "missing.bin").string()},
      {"path holding NUL", std::string("a\0b", 3)},
  };
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    const auto loaded = load_whisper(path);
    ASSERT_FALSE(loaded);
    const std::string& text = loaded.error().texto;
    EXPECT_TRUE(text.starts_with("não foi possível carregar o Whisper: ")) << text;
    EXPECT_GT(text.size(), std::strlen("não foi possível carregar o Whisper: ")) << "the reason is given";
  }
}

TEST(Recognition, SyntheticModelTranscribesSpeechEndToEnd) {
  test::TempDir dir;
  test::write_synthetic_whisper_model(dir / "tiny.bin");
  auto context = load_whisper((dir / "tiny.bin").string());
  ASSERT_TRUE(context) << context.error().texto;

  const std::vector<float> speech = spoken(dir, "Abra o terminal e rode os testes do projeto.");
  // More than 16,000 samples is more than one second of speech.
  ASSERT_GT(speech.size(), 16'000u);
  // The random weights make the text noise; what matters is that every call
  // runs through, each on a fresh decoding state of the same context, with
  // and without an initial prompt.
  const auto text = transcribe(**context, speech, "Morvik, API");
  ASSERT_TRUE(text) << text.error().texto;
  EXPECT_FALSE(text->empty());
  EXPECT_EQ(*text, std::string(trim_unicode_whitespace(*text)));
  EXPECT_TRUE(is_valid_utf8(*text));

  // Half a second of silence with no prompt; success is all that is asked, as the text cannot be
  // predicted.
  const auto silence = transcribe(**context, std::vector<float>(8'000, 0.0f), "");
  ASSERT_TRUE(silence) << silence.error().texto;
}

}  // namespace
}  // namespace morvik::voice
