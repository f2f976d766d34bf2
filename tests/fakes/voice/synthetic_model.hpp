#pragma once
#include <cstdint>
#include <filesystem>

namespace morvik::test {

// Writes a Whisper model in the ggml file format with tiny dimensions and
// random weights: it loads and runs through every stage like a real model and
// its text is noise. The vocabulary is multilingual so that Portuguese can be
// asked for. The decoder's output is pinned so that end-of-text wins as soon as
// the decoder may pick it, which keeps every window to a couple of tokens.
void write_synthetic_whisper_model(const std::filesystem::path& file, std::uint32_t seed = 1);

}  // namespace morvik::test
