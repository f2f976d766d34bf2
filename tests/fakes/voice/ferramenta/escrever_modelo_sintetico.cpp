// Puts the synthetic speech model where the application looks for its model,
// with the marker a verified download leaves, so an end-to-end run dictates
// on the real executable without the real model. Usage: <model folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/voice/model_files.hpp"
#include "tests/fakes/voice/synthetic_model.hpp"

int main(int argc, char** argv) {
  namespace voice = morvik::voice;
  if (argc != 2) {
    std::fputs("uso: escrever_modelo_sintetico <pasta do modelo>\n", stderr);
    return 2;
  }
  const voice::ModelLocation local{argv[1]};
  std::error_code ec;
  std::filesystem::create_directories(local.folder, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  const auto modelo = voice::whisper_model_path(local);
  morvik::test::write_synthetic_whisper_model(modelo);
  const auto digest = voice::sha256_file_hex(modelo);
  if (!digest) {
    std::fprintf(stderr, "%s\n", digest.error().texto.c_str());
    return 1;
  }
  std::ofstream marca(voice::whisper_model_ok_path(local), std::ios::binary | std::ios::trunc);
  marca << *digest;
  return marca.flush() ? 0 : 1;
}
