#include <algorithm>
#include <string>

#include "core/agents/resume.hpp"
#include "core/base/json.hpp"
#include "core/base/regular_file.hpp"

namespace morvik::agents {
namespace {

constexpr std::size_t kSessionChunk = 65'536;

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The UTF-16 units a UTF-8 sequence starting with `lead` takes, and its length
// in bytes; a stray byte counts as one of each.
std::pair<std::size_t, std::size_t> sequence_of(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return {2, 4};
  if (lead >= 0xE0) return {1, 3};
  if (lead >= 0xC2) return {1, 2};
  return {1, 1};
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
  std::string out;
  for (std::size_t i = 0; i < folder.size();) {
    const auto c = static_cast<unsigned char>(folder[i]);
    if (c < 0x80) {
      out += ascii_alnum(c) ? static_cast<char>(c) : '-';
      ++i;
      continue;
    }
    auto [units, length] = sequence_of(c);
    bool whole = i + length <= folder.size();
    for (std::size_t k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(folder[i + k]) & 0xC0) == 0x80;
    if (!whole) units = 1, length = 1;
    out.append(units, '-');
    i += length;
  }
  return out;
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
