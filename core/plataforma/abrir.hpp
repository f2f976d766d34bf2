#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::plataforma {

// Hands a web address, a file or a folder to the desktop's handler (xdg-open),
// found in an absolute folder of PATH and started in "/".
// A web address waits for the handler, and a non-zero exit fails
// ("xdg-open falhou (exit code: 4)"); anything else returns once the handler
// has started and is never waited for. Only a failed start fails then.
Resultado<void> open_target(const std::filesystem::path& target);

// Starts the handler on the target and returns once it has started, never
// waiting for it; a thread of ours reaps it. Only a failed start fails.
Resultado<void> start_handler(const std::string& target);

// The Chrome or Chromium programs found on PATH, best first.
std::vector<std::filesystem::path> chrome_candidates();
bool chrome_available();

// "--user-data-dir=<profile>" when a profile folder is given, then the url.
std::vector<std::string> chrome_args(const std::string& url, const std::optional<std::filesystem::path>& profile);

// Starts the first candidate with the arguments and returns at once. The
// browser runs on in a session of its own; a thread of ours reaps it.
Resultado<void> launch_chrome(const std::vector<std::string>& args);
Resultado<void> open_chrome(const std::string& url, const std::optional<std::filesystem::path>& profile);

}  // namespace morvik::plataforma
