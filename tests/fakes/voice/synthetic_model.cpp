#include "tests/fakes/voice/synthetic_model.hpp"

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvik::test {

namespace {

constexpr std::int32_t n_vocab = 51865;  // multilingual
constexpr std::int32_t n_audio_ctx = 1500;
constexpr std::int32_t n_text_ctx = 448;
constexpr std::int32_t n_state = 16;
constexpr std::int32_t n_head = 2;
constexpr std::int32_t n_layer = 1;
constexpr std::int32_t n_mels = 80;
constexpr std::int32_t n_fft = 201;
constexpr std::int32_t stored_tokens = 2000;
// The first id after the text tokens of a multilingual vocabulary.
constexpr std::int32_t end_of_text = 50257;
// A plain syllable the decoder settles on where end-of-text is not allowed.
constexpr std::int32_t first_word = 4;

class ModelWriter {
 public:
  ModelWriter(const std::filesystem::path& file, std::uint32_t seed) : out_(file, std::ios::binary), random_(seed) {
    if (!out_) throw std::runtime_error("cannot write " + file.string());
  }

  void i32(std::int32_t value) { out_.write(reinterpret_cast<const char*>(&value), sizeof value); }
  void f32(float value) { out_.write(reinterpret_cast<const char*>(&value), sizeof value); }
  void bytes(const std::string& text) { out_.write(text.data(), static_cast<std::streamsize>(text.size())); }

  float noise(float scale) { return std::uniform_real_distribution<float>(-scale, scale)(random_); }

  // One tensor: dimensions innermost first, as ggml counts them; `value`
  // gives the element at each flat index. Weights of matrix products and
  // convolutions are half precision, as in a model of file type 1; biases,
  // norms and positions stay 32-bit.
  void tensor(const std::string& name, std::vector<std::int32_t> shape,
              const std::function<float(std::int64_t)>& value) {
    const bool half = name.ends_with("weight") && shape.size() >= 2;
    i32(static_cast<std::int32_t>(shape.size()));
    i32(static_cast<std::int32_t>(name.size()));
    i32(half ? 1 : 0);
    std::int64_t count = 1;
    for (std::int32_t extent : shape) {
      i32(extent);
      count *= extent;
    }
    bytes(name);
    for (std::int64_t i = 0; i < count; ++i) {
      if (half) {
        const _Float16 h = static_cast<_Float16>(value(i));
        out_.write(reinterpret_cast<const char*>(&h), sizeof h);
      } else {
        f32(value(i));
      }
    }
  }

  void tensor(const std::string& name, std::vector<std::int32_t> shape, float scale, float centre = 0.0f) {
    tensor(name, std::move(shape), [&](std::int64_t) { return centre + noise(scale); });
  }

  void close() {
    out_.close();
    if (!out_) throw std::runtime_error("cannot finish the model file");
  }

 private:
  std::ofstream out_;
  std::mt19937 random_;
};

void attention(ModelWriter& w, const std::string& prefix) {
  w.tensor(prefix + "_ln.weight", {n_state}, 0.05f, 1.0f);
  w.tensor(prefix + "_ln.bias", {n_state}, 0.05f);
  w.tensor(prefix + ".query.weight", {n_state, n_state}, 0.3f);
  w.tensor(prefix + ".query.bias", {n_state}, 0.05f);
  w.tensor(prefix + ".key.weight", {n_state, n_state}, 0.3f);
  w.tensor(prefix + ".value.weight", {n_state, n_state}, 0.3f);
  w.tensor(prefix + ".value.bias", {n_state}, 0.05f);
  w.tensor(prefix + ".out.weight", {n_state, n_state}, 0.3f);
  w.tensor(prefix + ".out.bias", {n_state}, 0.05f);
}

void mlp(ModelWriter& w, const std::string& block) {
  w.tensor(block + ".mlp_ln.weight", {n_state}, 0.05f, 1.0f);
  w.tensor(block + ".mlp_ln.bias", {n_state}, 0.05f);
  w.tensor(block + ".mlp.0.weight", {n_state, 4 * n_state}, 0.3f);
  w.tensor(block + ".mlp.0.bias", {4 * n_state}, 0.05f);
  w.tensor(block + ".mlp.2.weight", {4 * n_state, n_state}, 0.3f);
  w.tensor(block + ".mlp.2.bias", {n_state}, 0.05f);
}

// The tokens the decoder looks up by text (blank and non-speech suppression),
// one that is not valid UTF-8 on its own (as a byte-level vocabulary has, so
// decoded text can hold broken sequences), then short syllables.
std::string token_text(std::int32_t id) {
  static const char* const named[] = {" ", " -", " '", "\xc3"};
  static const char* const syllables[] = {"ba", "de", "fi", "go", "lu", "ma", "ne", "pi", "ro", "sa", "te", "vo"};
  if (id < 4) return named[id];
  return fmt::format("{}{}{}", id % 3 == 0 ? " " : "", syllables[id % 12], syllables[(id / 12) % 12]);
}

// The decoder's logits are its final layer norm's output times the token
// embedding. A zero norm gain leaves only the norm's bias, the same vector at
// every position, so rows pointing along it score far above the random rows:
// end-of-text most, then one syllable. The first token is that syllable (the
// decoder never ends an empty text), the second ends the text, and both are
// so certain that no temperature fallback runs. Random weights alone never
// end the text, and every window would decode the whole text context.
void decoder_output(ModelWriter& w) {
  std::vector<float> direction(n_state);
  for (float& x : direction) x = w.noise(1.0f);
  w.tensor("decoder.token_embedding.weight", {n_state, n_vocab}, [&](std::int64_t i) {
    const std::int64_t token = i / n_state;
    if (token == end_of_text) return 8.0f * direction[i % n_state];
    if (token == first_word) return 5.0f * direction[i % n_state];
    return w.noise(0.5f);
  });
  w.tensor("decoder.ln.weight", {n_state}, [](std::int64_t) { return 0.0f; });
  w.tensor("decoder.ln.bias", {n_state}, [&](std::int64_t i) { return direction[i]; });
}

}  // namespace

void write_synthetic_whisper_model(const std::filesystem::path& file, std::uint32_t seed) {
  ModelWriter w(file, seed);
  w.i32(0x67676d6c);  // "ggml"
  for (std::int32_t value : {n_vocab, n_audio_ctx, n_state, n_head, n_layer, n_text_ctx, n_state, n_head, n_layer,
                             n_mels, std::int32_t{1}}) {
    w.i32(value);
  }

  w.i32(n_mels);
  w.i32(n_fft);
  for (std::int32_t i = 0; i < n_mels * n_fft; ++i) w.f32(0.01f + w.noise(0.01f));

  // The rest of the vocabulary (special and timestamp tokens included) is
  // filled in by the loader.
  w.i32(stored_tokens);
  for (std::int32_t id = 0; id < stored_tokens; ++id) {
    const std::string text = token_text(id);
    w.i32(static_cast<std::int32_t>(text.size()));
    w.bytes(text);
  }

  w.tensor("encoder.positional_embedding", {n_state, n_audio_ctx}, 0.1f);
  w.tensor("encoder.conv1.weight", {3, n_mels, n_state}, 0.1f);
  w.tensor("encoder.conv1.bias", {1, n_state}, 0.05f);
  w.tensor("encoder.conv2.weight", {3, n_state, n_state}, 0.1f);
  w.tensor("encoder.conv2.bias", {1, n_state}, 0.05f);
  w.tensor("encoder.ln_post.weight", {n_state}, 0.05f, 1.0f);
  w.tensor("encoder.ln_post.bias", {n_state}, 0.05f);
  for (std::int32_t i = 0; i < n_layer; ++i) {
    const std::string block = fmt::format("encoder.blocks.{}", i);
    mlp(w, block);
    attention(w, block + ".attn");
  }

  w.tensor("decoder.positional_embedding", {n_state, n_text_ctx}, 0.1f);
  decoder_output(w);
  for (std::int32_t i = 0; i < n_layer; ++i) {
    const std::string block = fmt::format("decoder.blocks.{}", i);
    mlp(w, block);
    attention(w, block + ".attn");
    attention(w, block + ".cross_attn");
  }
  w.close();
}

}  // namespace morvik::test
