#include "core/agents/codex_notify.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>

#include "core/base/walk_files.hpp"
#include "core/usage/fontes.hpp"

namespace morvik::agents {
namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
// How Codex opens the one request of the thread that names a new session.
constexpr std::string_view kTitleRequest = "Generate a concise, single-line task title";

bool is_uuid_text(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A version 7 id starts with its creation time in Unix milliseconds.
std::optional<std::int64_t> uuid_v7_millis(std::string_view id) {
  if (id[14] != '7') return std::nullopt;
  const std::string hex = std::string(id.substr(0, 8)) + std::string(id.substr(9, 4));
  return static_cast<std::int64_t>(std::stoull(hex, nullptr, 16));
}

// Codex files a rollout under the local date the thread was made; a day
// either side covers any time zone the folder may have been named in.
std::vector<std::filesystem::path> day_folders(const std::filesystem::path& sessions_dir, std::int64_t millis) {
  std::vector<std::filesystem::path> folders;
  for (const std::int64_t at : {millis - kDayMs, millis, millis + kDayMs}) {
    const std::time_t seconds = static_cast<std::time_t>(at / 1000);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) continue;
    folders.push_back(sessions_dir /
                      fmt::format("{:04}/{:02}/{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  }
  return folders;
}

bool is_rollout_of(const std::filesystem::path& file, const std::string& suffix) {
  const std::string name = file.filename().native();
  return name.starts_with("rollout-") && name.ends_with(suffix);
}

bool folder_has_rollout(const std::filesystem::path& folder, const std::string& suffix) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (is_rollout_of(it->path(), suffix)) return true;
  }
  return false;
}

bool tree_has_rollout(const std::filesystem::path& root, const std::string& suffix) {
  bool found = false;
  walk_files(root, usage::kNiveisCodex,
             [&](const std::filesystem::path& file) { found = found || is_rollout_of(file, suffix); });
  return found;
}

}  // namespace

bool is_title_thread_turn(std::string_view payload, const std::filesystem::path& sessions_dir) {
  const auto json = nlohmann::json::parse(payload, nullptr, false);
  if (!json.is_object() || json.value("type", "") != "agent-turn-complete") return false;
  const auto inputs = json.find("input-messages");
  if (inputs == json.end() || !inputs->is_array() || inputs->size() != 1 || !inputs->front().is_string() ||
      !inputs->front().get_ref<const std::string&>().starts_with(kTitleRequest)) {
    return false;
  }
  const auto thread = json.find("thread-id");
  if (thread == json.end() || !thread->is_string()) return false;
  const std::string id = thread->get<std::string>();
  if (!is_uuid_text(id)) return false;
  // A user may ask for a title too: a thread with a rollout of its own is a
  // session's, whatever it was asked.
  std::error_code error;
  if (!std::filesystem::is_directory(sessions_dir, error)) return true;
  const std::string suffix = "-" + id + ".jsonl";
  if (const auto millis = uuid_v7_millis(id)) {
    for (const auto& folder : day_folders(sessions_dir, *millis)) {
      if (folder_has_rollout(folder, suffix)) return false;
    }
    return true;
  }
  return !tree_has_rollout(sessions_dir, suffix);
}

}  // namespace morvik::agents
