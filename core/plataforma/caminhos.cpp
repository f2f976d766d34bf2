/*
 * Works on the spelling of paths alone, without asking the disk, and keeps no state between calls.
 * Text goes through a UTF-8 check before path_to_text hands it to strip_verbatim_prefix, while
 * same_path_text compares the lossy rendering of both sides, so it also accepts paths with invalid
 * bytes. Program names are cut by their own rule, which knows both kinds of slash.
 */
#include "core/plataforma/caminhos.hpp"

#include "core/base/ascii.hpp"
#include "core/base/utf8.hpp"

namespace morvik::plataforma {
namespace {

constexpr std::string_view kVerbatim = "\\\\?\\";
constexpr std::string_view kVerbatimUnc = "\\\\?\\UNC\\";
constexpr std::size_t kMaxShortenedScalars = 260;

// Counts code points by skipping continuation bytes (10xxxxxx): "é" is two bytes and counts once.
std::size_t scalar_count(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// Only `text` is lowered, so `suffix` must already be in lower case.
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(tail[i]) != suffix[i]) return false;
  }
  return true;
}

std::string without_trailing_slashes(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string strip_verbatim_prefix(std::string_view text) {
  std::string shortened;
  // The longer prefix has to be tested first, because it also begins with the plain one:
  // "\\?\UNC\server\x" would otherwise become "UNC\server\x".
  if (text.starts_with(kVerbatimUnc)) {
    shortened = "\\\\";
    shortened.append(text.substr(kVerbatimUnc.size()));
  } else if (text.starts_with(kVerbatim)) {
    shortened = text.substr(kVerbatim.size());
  } else {
    return std::string(text);
  }
  // The shortened form is what gets measured: 259 code points lose the prefix, 260 keep it.
  if (scalar_count(shortened) >= kMaxShortenedScalars) return std::string(text);
  return shortened;
}

std::filesystem::path path_to_text(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) return path;
  return std::filesystem::path(strip_verbatim_prefix(path.native()));
}

std::string lossy_path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

bool same_path_text(const std::filesystem::path& a, const std::filesystem::path& b) {
  return without_trailing_slashes(lossy_path_text(a)) == without_trailing_slashes(lossy_path_text(b));
}

std::string program_base_name(std::string_view program) {
  const auto slash = program.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
  for (const std::string_view extension : {".exe", ".cmd", ".bat"}) {
    if (name.size() >= 4 && ends_with_ignoring_ascii_case(name, extension)) {
      name.remove_suffix(4);
      // One extension at most is dropped: "tool.cmd.exe" gives "tool.cmd".
      break;
    }
  }
  return std::string(name);
}

}  // namespace morvik::plataforma
