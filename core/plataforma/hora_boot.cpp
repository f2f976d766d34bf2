/*
 * Gives one boot time that stays the same for a whole boot even when the kernel's figure moves.
 * boot_time_seconds looks in a cache keyed by the boot id, then reads the current figure and lets
 * settled_boot_time choose between it and the recorded one. The record is a single line holding
 * the boot id, a blank and the seconds.
 */
#include "core/plataforma/hora_boot.hpp"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "core/base/arquivos.hpp"

namespace morvik::plataforma {
namespace {

std::optional<std::uint64_t> parse_seconds(std::string_view text) {
  std::uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text has to be one number: "", "12x" and a value too big for 64 bits all give
  // nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seconds;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::optional<std::uint64_t> btime_from_proc() {
  const auto stat = read_whole_file("/proc/stat");
  if (!stat) return std::nullopt;
  // The leading newline ties the match to the start of a line; the 7 below is the length of this
  // pattern.
  const auto at = stat->find("\nbtime ");
  if (at == std::string::npos) return std::nullopt;
  const auto begin = at + 7;
  const auto end = stat->find('\n', begin);
  // If no newline follows, `end` is npos and the length comes out huge, which substr cuts to the
  // end of the text.
  return parse_seconds(std::string_view(*stat).substr(begin, end - begin));
}

std::optional<std::filesystem::path> record_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return std::nullopt;
  const std::filesystem::path folder(runtime);
  std::error_code error;
  // With the error code, a folder that is missing or cannot be examined gives nothing instead of
  // throwing.
  if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder / "com.morvik.app";
}

}  // namespace

std::uint64_t settled_boot_time(const std::filesystem::path& record, std::string_view boot_id,
                                std::uint64_t btime_now) {
  if (const auto text = read_whole_file(record)) {
    const std::string_view line(*text);
    const auto blank = line.find(' ');
    if (blank != std::string_view::npos && line.substr(0, blank) == boot_id) {
      if (const auto kept = parse_seconds(trimmed(std::string(line.substr(blank + 1))))) return *kept;
    }
  }
  std::error_code error;
  // create_directories returns true only when it made the folder, so one that already exists keeps
  // its mode.
  if (std::filesystem::create_directories(record.parent_path(), error)) ::chmod(record.parent_path().c_str(), 0700);
  // Unrecorded, the next start only measures the boot time again.
  (void)gravar_se_mudou(record, fmt::format("{} {}\n", boot_id, btime_now), 0600);
  return btime_now;
}

std::optional<std::uint64_t> boot_time_seconds() {
  static std::mutex mutex;
  static std::string cached_boot;
  static std::uint64_t cached_seconds = 0;
  const auto boot_id = read_whole_file("/proc/sys/kernel/random/boot_id");
  const std::string boot = boot_id ? trimmed(*boot_id) : std::string();
  // Held until the value is cached, record included, so threads that arrive together on the first
  // call get the same answer.
  const std::lock_guard lock(mutex);
  if (!boot.empty() && boot == cached_boot) return cached_seconds;
  const auto now = btime_from_proc();
  if (!now) return std::nullopt;
  // Without an id there is nothing to key the cache or the record by, so each such call returns a
  // fresh reading.
  if (boot.empty()) return now;
  const auto folder = record_folder();
  cached_seconds = folder ? settled_boot_time(*folder / "hora-boot", boot, *now) : *now;
  cached_boot = boot;
  return cached_seconds;
}

}  // namespace morvik::plataforma
