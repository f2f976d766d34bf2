#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/utf8.hpp"

namespace morvik::agents {

// Appends "<pane> <event>\n" to the hook inbox with one append-mode write, so
// concurrent hook processes never interleave their lines. A value holding a
// line break is refused: it would smuggle extra lines into the inbox.
Resultado<void> append_agent_event(const std::filesystem::path& inbox, std::string_view pane, std::string_view event);

// One line of the inbox: the agent of `pane` stopped ("stop") or waits for
// the user ("waiting").
struct AgentEvent {
  std::string pane;
  bool waiting = false;

  bool operator==(const AgentEvent&) const = default;
};

// The reader's place in the inbox. It reads only what was appended after it
// was opened, and starts over when the file shrinks, disappears or is
// replaced by another file.
struct EventTail {
  std::filesystem::path path;
  std::string pending;  // text after the last complete line
  std::uint64_t offset = 0;
  // Invalid bytes are replaced at once; only a sequence cut by the end of
  // what was read so far waits here for its remaining bytes.
  Utf8StreamDecoder decoder;
  struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
  };
  std::optional<FileId> file;
};

// A tail at the inbox's current end (0 when it does not exist yet).
EventTail open_event_tail(const std::filesystem::path& inbox);

// The events completed since the last call, in file order. Never fails: what
// cannot be read now is tried again on the next call.
std::vector<AgentEvent> read_new_agent_events(EventTail& tail);

// "<pane> stop" or "<pane> waiting", words split at Unicode white space;
// further words are ignored.
std::optional<AgentEvent> parse_agent_event(std::string_view line);

}  // namespace morvik::agents
