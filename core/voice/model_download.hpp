#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"
#include "core/rede/http_client.hpp"
#include "core/voice/model_files.hpp"

namespace morvik::voice {

using rede::HttpBodyReader;
using rede::HttpClient;
using rede::HttpGetResult;
using rede::HttpResponse;

// The build's own model address and the SHA-256 of the file it serves.
std::string_view builtin_model_url();
std::string_view builtin_model_digest();
inline constexpr std::uint64_t builtin_model_size = 574'041'195;

// The trimmed MORVIK_MODELO_URL when set and not blank, else the built-in address.
std::string whisper_model_url();

// Bytes of the model now on disk and the expected total.
using DownloadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Creates the folder and downloads with a client of 30 s connect and stall
// limits, restarting once from zero when the partial file cannot be resumed.
Resultado<void> fetch_whisper_model(const ModelLocation& location, const std::string& url,
                                    std::string_view expected_digest, const DownloadProgress& progress,
                                    std::stop_token stop = {});

// Resumes the partial file from its end ("Range"), verifies the digest once
// the body is complete, then gives the file the model's name and writes the
// marker. An interrupted body keeps the partial file for the next attempt;
// a stop asked for ends the download at once, also while no byte comes.
Resultado<void> download_whisper_model(const ModelLocation& location, HttpClient& client, const std::string& url,
                                       std::string_view expected_digest, const DownloadProgress& progress,
                                       bool restart_allowed, std::stop_token stop = {});

// The size of the whole file as an answer announces it: from "Content-Range"
// for 206, else "Content-Length" (plus the offset for 206); the built-in
// address falls back to its known size; nullopt when unknown.
std::optional<std::uint64_t> announced_total(const HttpResponse& response, std::uint64_t offset, std::string_view url);

}  // namespace morvik::voice
