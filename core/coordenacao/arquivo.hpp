#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace morvik::coordenacao {

// The whole file, or the system's error (ENOENT when it does not exist).
std::expected<std::string, std::error_code> ler_arquivo(const std::filesystem::path& caminho);

// Creates or truncates the file and writes every byte.
std::error_code escrever_arquivo(const std::filesystem::path& caminho, std::string_view bytes);

// "<caminho>.<pid>.<n>.tmp": a temporary sibling no other write uses, in this
// process (a new `n` each call) or another.
std::filesystem::path caminho_temporario(const std::filesystem::path& caminho);

}  // namespace morvik::coordenacao
