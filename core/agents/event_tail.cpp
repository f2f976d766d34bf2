/*
 * Follows a growing log of agent events and returns those added since the last read. The caller
 * keeps an EventTail between calls: open_event_tail sets it to the file's present end, and
 * read_new_agent_events reads on from there, decodes the bytes and parses the complete lines. An
 * unfinished line waits in the tail for a later call. A file that is gone, replaced or shorter
 * sends the tail back to byte 0.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/agents/agent_events.hpp"

namespace morvik::agents {
namespace {

// The decoder is reset too, as it may hold the first bytes of a character cut off in the old file.
void start_over(EventTail& tail) {
  tail.pending.clear();
  tail.offset = 0;
  tail.decoder = Utf8StreamDecoder{};
}

class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Everything from `offset` to the end; none when a read fails.
std::optional<std::string> read_from(int fd, std::uint64_t offset) {
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset + bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    // The bytes read so far are dropped; the caller has not moved its offset yet, so its next call
    // reads them again.
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

EventTail open_event_tail(const std::filesystem::path& inbox) {
  EventTail tail;
  tail.path = inbox;
  struct stat info {};
  if (stat(inbox.c_str(), &info) == 0) {
    tail.offset = static_cast<std::uint64_t>(info.st_size);
    tail.file = EventTail::FileId{info.st_dev, info.st_ino};
  }
  return tail;
}

std::vector<AgentEvent> read_new_agent_events(EventTail& tail) {
  const OpenFile file(tail.path);
  if (file.fd() < 0) {
    start_over(tail);
    tail.file.reset();
    return {};
  }
  struct stat info {};
  std::uint64_t length = 0;
  if (fstat(file.fd(), &info) == 0) {
    length = static_cast<std::uint64_t>(info.st_size);
    const EventTail::FileId id{info.st_dev, info.st_ino};
    // The length alone would not tell: a replacement longer than the old offset would be read from
    // its middle.
    if (tail.file && *tail.file != id) start_over(tail);
    tail.file = id;
  }
  if (length < tail.offset) start_over(tail);

  const auto bytes = read_from(file.fd(), tail.offset);
  if (!bytes) return {};
  // Counts the file's bytes, not the decoded text, whose length differs when bytes are replaced or
  // held back.
  tail.offset += bytes->size();
  tail.pending += tail.decoder.feed(*bytes);

  const auto last_feed = tail.pending.rfind('\n');
  if (last_feed == std::string::npos) return {};
  const std::string complete = tail.pending.substr(0, last_feed + 1);
  tail.pending.erase(0, last_feed + 1);

  std::vector<AgentEvent> events;
  std::size_t start = 0;
  while (start < complete.size()) {
    // Always found, since `complete` ends with a line feed.
    const auto end = complete.find('\n', start);
    std::string_view line(complete.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto event = parse_agent_event(line)) events.push_back(std::move(*event));
    start = end + 1;
  }
  return events;
}

// Words after the second are ignored, and the event word must match in case.
std::optional<AgentEvent> parse_agent_event(std::string_view line) {
  const auto words = split_unicode_whitespace(line);
  if (words.size() < 2) return std::nullopt;
  if (words[1] == "stop") return AgentEvent{std::string(words[0]), false};
  if (words[1] == "waiting") return AgentEvent{std::string(words[0]), true};
  return std::nullopt;
}

}  // namespace morvik::agents
