#pragma once
// The boot time that process start times are counted from.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace morvik::plataforma {

// The kernel moves /proc/stat's btime whenever the wall clock is stepped, and
// every start time written from it would move along and stop matching the one
// stored earlier. So the first reading of a boot is kept in `record` under the
// boot's id and every later reading of the same boot, in any process, is that
// one. Returns `btime_now` (and records it) when the record is missing,
// unreadable or from another boot; a record that cannot be written costs only
// the sharing with other processes.
// Thread: any.
std::uint64_t settled_boot_time(const std::filesystem::path& record, std::string_view boot_id, std::uint64_t btime_now);

// The boot time for this boot: read once per process and settled through the
// record in $XDG_RUNTIME_DIR/com.morvik.app (a folder that lives as long as the
// user's session; without it each process keeps its own first reading);
// nothing when /proc does not tell it.
// Thread: any.
std::optional<std::uint64_t> boot_time_seconds();

}  // namespace morvik::plataforma
