#pragma once
// How an attached copy is named, and how its path is written into a prompt.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::anexos {

// "png", "jpg", "jpeg", "gif", "webp", "tiff" or "heic", in any ASCII case.
bool is_image_name(std::string_view name);

// What a screenshot tool saves: "png", "jpg", "jpeg" or "heic", in any ASCII case.
bool is_screenshot_name(std::string_view name);

// The n-th name a copy of `file_name` made at `now` may take in its folder:
// the local "%Y%m%d-%H%M%S" stamp, "-" and the name with every character
// other than an ASCII letter, digit, "_" or "." made "-" (runs kept as one);
// from n = 2 on, "-<n>" goes before the extension.
std::string attachment_name_candidate(std::string_view file_name, std::chrono::system_clock::time_point now,
                                      unsigned n);

// Each path, bare when it holds only ASCII letters, digits and ". _ / \ @ + = : -",
// else between double quotes, and a blank after every one.
std::string quote_attachment_paths(const std::vector<std::filesystem::path>& paths);

}  // namespace morvik::anexos
