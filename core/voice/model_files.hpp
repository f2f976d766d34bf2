#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik::voice {

inline constexpr std::string_view whisper_model_name = "ggml-large-v3-turbo-q5_0.bin";

// Where the speech model lives. Building it creates nothing on disk.
struct ModelLocation {
  std::filesystem::path folder;
  std::chrono::seconds read_timeout{30};
};

// "Morvik/modelos" under $LOCALAPPDATA when set and not empty, else under the
// local application data folder (relative to the working folder when unknown).
ModelLocation whisper_model_dir();

std::filesystem::path whisper_model_path(const ModelLocation& location);
// The download in progress: the model's path with the extension "parcial".
std::filesystem::path whisper_model_partial_path(const ModelLocation& location);
// Written after a verified download, holding the expected digest: extension "ok".
std::filesystem::path whisper_model_ok_path(const ModelLocation& location);

// The model and its marker both exist.
bool whisper_model_installed(const ModelLocation& location);
// The model file's size, 0 when it cannot be read.
std::uint64_t whisper_model_size(const ModelLocation& location);
// Removes the model, the partial file and the marker; missing files are skipped.
Resultado<void> delete_whisper_model(const ModelLocation& location);

// The file's SHA-256 as 64 lower-case hexadecimal characters.
Resultado<std::string> sha256_file_hex(const std::filesystem::path& file);

// Texts shared by every file failure of the model's download.
std::string could_not_write_model(std::string_view reason);

}  // namespace morvik::voice
