#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::agents {

// Claude Code's session pair: "--resume" and the saved session when there is
// one, else "--session-id" and the id chosen for this start.
std::vector<std::string> claude_session_args(const std::optional<std::string>& resume_id,
                                             const std::string& session_id);

// Whether two paths name the same folder as written: lossy texts compared
// after dropping trailing separators. Case matters, as it does on this
// system's file systems.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// The Codex session (below `sessions_dir`, Codex's `.codex/sessions`) with the
// latest start that began in `folder` at or after `since_ms` and is not one of
// `claimed_ids`. Only the first line of each rollout file is read; any
// failure along the way counts as no session.
std::optional<std::string> find_resume_session(const std::filesystem::path& sessions_dir,
                                               const std::filesystem::path& folder, std::uint64_t since_ms,
                                               const std::vector<std::string>& claimed_ids);

// The newest OpenCode session created at or after `since_ms` in `folder` and
// not claimed, read from OpenCode's database opened read-only (never created);
// none when the database is not a regular file (a pipe is never waited on).
std::optional<std::string> find_opencode_session(const std::filesystem::path& database,
                                                 const std::filesystem::path& folder, std::uint64_t since_ms,
                                                 const std::vector<std::string>& claimed_ids);

// Whether Claude Code's file of `session`, begun in `folder`, holds a prompt
// that was submitted: Claude Code keeps a session's conversation below
// `config_dir` (its `~/.claude`), and an agent whose file holds none was
// never given its request. Any failure to read counts as none.
bool claude_session_has_prompt(const std::filesystem::path& config_dir, const std::filesystem::path& folder,
                               std::string_view session);

// The name Claude Code gives the folder of a working folder's sessions:
// every UTF-16 unit that is not an ASCII letter or digit becomes '-'; a name
// longer than 200 keeps its first 200 and gets '-' and a hash of the folder.
std::string claude_project_folder_name(std::string_view folder);

// Rollout files below `sessions_dir`, down to its day folders, in pre-order:
// a folder's files come where the folder was listed; a link named as a
// rollout is listed like a file (`walk_files`). Exposed for tests.
std::vector<std::filesystem::path> collect_rollout_files(const std::filesystem::path& sessions_dir);

// The bytes up to and including the first line feed, or the whole file when
// it has none; nothing when the file cannot be opened or read, or is not a
// regular file (a pipe is never waited on).
std::optional<std::string> read_first_line(const std::filesystem::path& file);

// A session header's start ("2025-03-07T14:05:09.123Z", exactly that layout)
// in milliseconds since the Unix epoch; may be negative.
std::optional<std::int64_t> rollout_timestamp_ms(std::string_view text);

}  // namespace morvik::agents
