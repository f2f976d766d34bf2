/*
 * Finds the session to resume: the newest one begun in a given folder at or after a given time
 * whose id is not already claimed. find_resume_session gathers candidate files by name, drops old
 * ones by modification time, and only then opens the rest to parse their first line. That line
 * must be a complete session header, which gives the id, the folder and the start time. A file
 * that fails a step is passed over, so one broken file does not stop the search.
 */
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

#include "core/agents/resume.hpp"
#include "core/base/json.hpp"
#include "core/base/regular_file.hpp"
#include "core/base/utf8.hpp"
#include "core/base/walk_files.hpp"
#include "core/plataforma/caminhos.hpp"
#include "core/usage/fontes.hpp"

namespace morvik::agents {
namespace {

struct RolloutPayload {
  std::optional<std::string> id;
  std::optional<std::string> cwd;
  std::optional<std::string> timestamp;
};

// The payload is optional so that a line of another type still parses and is then turned away by
// its type.
struct RolloutLine {
  std::string type;
  std::optional<RolloutPayload> payload;
};

}  // namespace
}  // namespace morvik::agents

// This specialization cannot be declared inside morvik::agents, so that namespace closes here and
// reopens below. It has to come after the struct, whose members it points to, and before the first
// from_text that uses it.
template <>
struct morvik::json::Record<morvik::agents::RolloutPayload> {
  using T = morvik::agents::RolloutPayload;
  static constexpr std::string_view name = "RolloutPayload";
  static constexpr auto fields = std::tuple{
      json::optional("id", &T::id),
      json::optional("cwd", &T::cwd),
      json::optional("timestamp", &T::timestamp),
  };
};

template <>
struct morvik::json::Record<morvik::agents::RolloutLine> {
  using T = morvik::agents::RolloutLine;
  static constexpr std::string_view name = "RolloutLine";
  static constexpr auto fields = std::tuple{
      json::required("type", &T::type),
      json::optional("payload", &T::payload),
  };
};

namespace morvik::agents {
namespace {

// A name that is not valid UTF-8 is left out, even when its start and end match.
bool is_rollout_name(const std::string& name) {
  return is_valid_utf8(name) && name.starts_with("rollout-") && name.ends_with(".jsonl");
}

// A field of the timestamp: decimal digits after an optional sign.
std::optional<std::int64_t> timestamp_field(std::string_view text) {
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading plus.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits followed by anything else are refused: "1x" stops at the x, before the end of the text.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// Division in C++ rounds toward zero, but the era of a negative year must round down: -1 / 400 is
// 0 with remainder -1, so this gives -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01. Years are counted from March, which puts the leap day at the end, so
// January and February belong to the year before. For 1970-01-01, y becomes 1969, era 4, yoe 369,
// doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  if (m < 3) y -= 1;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (((m + 9) % 12 + 12) % 12) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The canonical form of a folder when the file system can give it.
std::optional<std::filesystem::path> canonical_folder(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return canonical;
}

// Canonical forms are compared only when both folders have one. If either cannot be resolved, for
// instance because it was deleted, both are compared as written, so a resolved path is not set
// against an unresolved one.
bool codex_same_folder(const std::filesystem::path& cwd, const std::filesystem::path& folder) {
  const auto plain_cwd = plataforma::path_to_text(cwd);
  const auto plain_folder = plataforma::path_to_text(folder);
  const auto canonical_cwd = canonical_folder(plain_cwd);
  const auto canonical_target = canonical_folder(plain_folder);
  if (canonical_cwd && canonical_target) {
    return same_folder(plataforma::path_to_text(*canonical_cwd), plataforma::path_to_text(*canonical_target));
  }
  return same_folder(plain_cwd, plain_folder);
}

struct SessionHeader {
  std::string id;
  std::string cwd;
  std::string timestamp;
};

constexpr std::uint64_t kMtimeSlackMs = 1'000;
constexpr std::size_t kHeaderChunk = 8192;

std::uint64_t modified_ms(const struct stat& info) {
  // A time before 1970 counts as 0, since the unsigned cast would turn it into a huge one.
  if (info.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000 +
         static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1'000'000;
}

std::optional<SessionHeader> read_session_header(const std::filesystem::path& file) {
  const auto line = read_first_line(file);
  if (!line || line->empty() || !is_valid_utf8(*line)) return std::nullopt;
  const auto parsed = json::from_text<RolloutLine>(trim_unicode_whitespace(*line));
  if (!parsed || parsed->type != "session_meta" || !parsed->payload) return std::nullopt;
  const RolloutPayload& payload = *parsed->payload;
  // The record leaves these optional, but a session cannot be matched without all three.
  if (!payload.id || !payload.cwd || !payload.timestamp) return std::nullopt;
  return SessionHeader{*payload.id, *payload.cwd, *payload.timestamp};
}

}  // namespace

std::vector<std::filesystem::path> collect_rollout_files(const std::filesystem::path& sessions_dir) {
  std::vector<std::filesystem::path> out;
  walk_files(sessions_dir, usage::kNiveisCodex, [&out](const std::filesystem::path& file) {
    if (is_rollout_name(file.filename().native())) out.push_back(file);
  });
  return out;
}

// The line feed stays on the returned line. An empty file gives an empty string, while a failed
// open or read gives nullopt.
std::optional<std::string> read_first_line(const std::filesystem::path& file) {
  auto opened = open_regular_file(file);
  if (!opened) return std::nullopt;
  // Bounded by what the file held when opened, so a file that keeps growing
  // without a line feed cannot keep the reading going.
  const auto size = static_cast<std::size_t>(opened->size);
  std::string line;
  while (line.size() < size) {
    // The last request is cut to what remains: a file of 10000 bytes with no line feed is read as
    // 8192 and then 1808.
    const auto chunk = read_at_most(opened->fd.get(), std::min(kHeaderChunk, size - line.size()));
    if (!chunk) return std::nullopt;
    if (chunk->empty()) break;
    const auto feed = chunk->find('\n');
    if (feed != std::string::npos) {
      line.append(*chunk, 0, feed + 1);
      break;
    }
    line.append(*chunk);
  }
  return line;
}

std::optional<std::int64_t> rollout_timestamp_ms(std::string_view text) {
  // The length is tested first, so the fixed positions after it are always inside the text.
  if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != '.' || text[23] != 'Z') {
    return std::nullopt;
  }
  const auto year = timestamp_field(text.substr(0, 4));
  const auto month = timestamp_field(text.substr(5, 2));
  const auto day = timestamp_field(text.substr(8, 2));
  const auto hour = timestamp_field(text.substr(11, 2));
  const auto minute = timestamp_field(text.substr(14, 2));
  const auto second = timestamp_field(text.substr(17, 2));
  const auto millis = timestamp_field(text.substr(20, 3));
  if (!year || !month || !day || !hour || !minute || !second || !millis) return std::nullopt;
  // For example, 1970-01-02T00:00:01.500Z is 1 day, 1 second and 500 ms, which gives 86401500.
  return days_from_civil(*year, *month, *day) * 86'400'000 + *hour * 3'600'000 + *minute * 60'000 + *second * 1'000 +
         *millis;
}

std::optional<std::string> find_resume_session(const std::filesystem::path& sessions_dir,
                                               const std::filesystem::path& folder, std::uint64_t since_ms,
                                               const std::vector<std::string>& claimed_ids) {
  std::optional<std::string> best_id;
  std::int64_t best_ms = 0;
  for (const auto& candidate : collect_rollout_files(sessions_dir)) {
    // A session begun after the launch was written after it, so an older
    // file needs no reading; the slack covers the file system's coarse clock.
    struct stat info {};
    // With since_ms at 10000, a file modified at 9500 is still read and one at 8900 is skipped.
    if (stat(candidate.c_str(), &info) != 0 || modified_ms(info) + kMtimeSlackMs < since_ms) continue;
    const auto header = read_session_header(candidate);
    if (!header) continue;
    if (std::ranges::find(claimed_ids, header->id) != claimed_ids.end()) continue;
    if (!codex_same_folder(header->cwd, folder)) continue;
    const auto started = rollout_timestamp_ms(header->timestamp);
    // The sign is tested before the cast, as a negative start would otherwise become a huge
    // unsigned value and pass. No slack applies here: the session's own start time must not be
    // before since_ms.
    if (!started || *started < 0 || static_cast<std::uint64_t>(*started) < since_ms) continue;
    // On equal start times the file found first stays.
    if (!best_id || *started > best_ms) {
      best_id = header->id;
      best_ms = *started;
    }
  }
  return best_id;
}

}  // namespace morvik::agents
