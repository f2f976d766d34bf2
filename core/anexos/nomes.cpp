#include "core/anexos/nomes.hpp"

#include <ctime>
#include <initializer_list>

#include <fmt/format.h>

#include "core/base/ascii.hpp"
#include "core/base/utf8.hpp"

namespace morvik::anexos {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string local_stamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  const auto size = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return std::string(text, size);
}

std::string clean_name(std::string_view name) {
  std::string clean;
  for (const char c : name) {
    const char kept = is_ascii_alnum(c) || c == '_' || c == '.' ? c : '-';
    if (kept == '-' && !clean.empty() && clean.back() == '-') continue;
    clean.push_back(kept);
  }
  return clean;
}

bool is_bare_path_char(char c) {
  return is_ascii_alnum(c) || std::string_view("._/\\@+=:-").find(c) != std::string_view::npos;
}

bool has_extension_among(std::string_view name, std::initializer_list<std::string_view> extensions) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension;
  for (const char c : name.substr(dot + 1)) extension.push_back(ascii_lower(c));
  for (const std::string_view wanted : extensions) {
    if (extension == wanted) return true;
  }
  return false;
}

}  // namespace

bool is_image_name(std::string_view name) {
  return has_extension_among(name, {"png", "jpg", "jpeg", "gif", "webp", "tiff", "heic"});
}

bool is_screenshot_name(std::string_view name) { return has_extension_among(name, {"png", "jpg", "jpeg", "heic"}); }

std::string attachment_name_candidate(std::string_view file_name, std::chrono::system_clock::time_point now,
                                      unsigned n) {
  const auto stamp = local_stamp(now);
  const auto clean = clean_name(file_name);
  if (n < 2) return fmt::format("{}-{}", stamp, clean);
  // A name that begins with its only "." has no extension.
  const auto dot = clean.rfind('.');
  if (dot == std::string::npos || dot == 0) return fmt::format("{}-{}-{}", stamp, clean, n);
  return fmt::format("{}-{}-{}{}", stamp, clean.substr(0, dot), n, clean.substr(dot));
}

std::string quote_attachment_paths(const std::vector<std::filesystem::path>& paths) {
  std::string text;
  for (const auto& path : paths) {
    const auto shown = utf8_lossy(path.native());
    bool bare = true;
    for (const char c : shown) bare = bare && is_bare_path_char(c);
    text += bare ? shown : fmt::format("\"{}\"", shown);
    text += ' ';
  }
  return text;
}

}  // namespace morvik::anexos
