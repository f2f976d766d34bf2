#include <algorithm>
#include <cstdint>
#include <string>

#include "core/agents/resume.hpp"
#include "core/base/json.hpp"
#include "core/base/regular_file.hpp"

namespace morvik::agents {
namespace {

constexpr std::size_t kSessionChunk = 65'536;

// Claude Code cuts a folder's name here and tells the cut names apart by a
// hash of the whole folder.
constexpr std::size_t kLongestFolderName = 200;

bool ascii_alnum(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The folder as Claude Code holds it, in UTF-16 units; a stray byte reads as
// U+FFFD, one unit.
std::u16string utf16_units(std::string_view folder) {
  std::u16string out;
  for (std::size_t i = 0; i < folder.size();) {
    const auto lead = static_cast<unsigned char>(folder[i]);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                               : lead >= 0xE0                 ? 3
                               : lead >= 0xC2                 ? 2
                                                              : 0;
    bool whole = length > 0 && i + length <= folder.size();
    for (std::size_t k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(folder[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(folder[i + k]) & 0x3F);
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

// The 32-bit string hash (h * 31 + unit, wrapping), its magnitude in base 36.
std::string folder_hash(const std::u16string& units) {
  std::uint32_t h = 0;
  for (const char16_t unit : units) h = h * 31 + unit;
  const auto signed_h = static_cast<std::int32_t>(h);
  auto magnitude = signed_h < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(signed_h))
                                : static_cast<std::uint64_t>(signed_h);
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % 36]);
    magnitude /= 36;
  } while (magnitude != 0);
  return digits;
}

// A line of the file whose top-level "type" is "user": a prompt, or a tool's
// result, which only follows one.
bool is_user_entry(std::string_view line) {
  if (line.find("\"user\"") == std::string_view::npos) return false;
  const auto parsed = nlohmann::json::parse(line, nullptr, false);
  return parsed.is_object() && parsed.value("type", std::string()) == "user";
}

}  // namespace

std::string claude_project_folder_name(std::string_view folder) {
  const auto units = utf16_units(folder);
  std::string out;
  for (const char16_t unit : units) out += ascii_alnum(unit) ? static_cast<char>(unit) : '-';
  if (out.size() <= kLongestFolderName) return out;
  out.resize(kLongestFolderName);
  return out + "-" + folder_hash(units);
}

bool claude_session_has_prompt(const std::filesystem::path& config_dir, const std::filesystem::path& folder,
                               std::string_view session) {
  if (session.empty() || session.find('/') != std::string_view::npos || session.starts_with('.')) return false;
  const auto file =
      config_dir / "projects" / claude_project_folder_name(folder.native()) / (std::string(session) + ".jsonl");
  // A folder's name never stands for a session file, nor a pipe left there;
  // what is appended after the opening waits for the next question.
  auto opened = open_regular_file(file);
  if (!opened) return false;
  std::string pending;
  bool found = false;
  for (auto left = static_cast<std::size_t>(opened->size); !found && left > 0;) {
    const auto chunk = read_at_most(opened->fd.get(), std::min(kSessionChunk, left));
    if (!chunk || chunk->empty()) break;
    left -= chunk->size();
    pending.append(*chunk);
    std::size_t start = 0;
    for (std::size_t feed; !found && (feed = pending.find('\n', start)) != std::string::npos; start = feed + 1) {
      found = is_user_entry(std::string_view(pending).substr(start, feed - start));
    }
    pending.erase(0, start);
  }
  if (!found && !pending.empty()) found = is_user_entry(pending);
  return found;
}

}  // namespace morvik::agents
