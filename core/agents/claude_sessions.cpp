#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/agents/resume.hpp"
#include "core/base/json.hpp"

namespace morvik::agents {
namespace {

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
  // A folder's name never stands for a session file, nor a pipe left there.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  std::string pending;
  char buffer[65536];
  bool found = false;
  while (!found) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t feed; !found && (feed = pending.find('\n', start)) != std::string::npos; start = feed + 1) {
      found = is_user_entry(std::string_view(pending).substr(start, feed - start));
    }
    pending.erase(0, start);
  }
  if (!found && !pending.empty()) found = is_user_entry(pending);
  close(fd);
  return found;
}

}  // namespace morvik::agents
