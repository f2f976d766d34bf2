/*
 * Converts instants in epoch milliseconds to local calendar dates, and a local month to its first
 * instant. The zone comes in as a pointer, such as the one zona_local picks. data_local asks the
 * zone anew on each call, while DiasLocais::dia keeps the last offset it found and turns to
 * data_local when that offset cannot serve. An instant the zone lookup fails on is replaced by
 * `agora_ms` instead of raising an error.
 */
#include "core/usage/zona.hpp"

#include <cstdlib>
#include <limits>
#include <string_view>

namespace morvik::usage {

const date::time_zone* zona_local() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr) {
    std::string_view name(tz);
    // POSIX lets a zone name follow a colon, so ":America/Sao_Paulo" is looked up as
    // "America/Sao_Paulo". A TZ that is empty, or only a colon, goes on to the system's zone.
    if (name.starts_with(':')) name.remove_prefix(1);
    if (!name.empty()) {
      try {
        return date::locate_zone(name);
      } catch (const std::exception&) {
        // Not a zone name the database knows (a POSIX rule string): use the system's.
      }
    }
  }
  try {
    return date::current_zone();
  } catch (const std::exception&) {
    return date::locate_zone("Etc/UTC");
  }
}

date::year_month_day data_local(const date::time_zone* zona, std::int64_t quando_ms, std::int64_t agora_ms) {
  // The second pass runs only when the first threw or gave a date that is not ok().
  for (const std::int64_t ms : {quando_ms, agora_ms}) {
    try {
      const date::sys_time<std::chrono::milliseconds> instant{std::chrono::milliseconds(ms)};
      const auto local = zona->to_local(instant);
      const date::year_month_day ymd{date::floor<date::days>(local)};
      if (ymd.ok()) return ymd;
    } catch (const std::exception&) {
      // Out of the library's range: fall back to now.
    }
  }
  // Reached only when both instants failed; no zone is applied, so this is the UTC date.
  return date::year_month_day{date::floor<date::days>(std::chrono::system_clock::now())};
}

namespace {

// A zone's first and last stretches reach the ends of the library's range.
std::int64_t saturated_ms(date::sys_seconds instant) {
  const std::int64_t seconds = instant.time_since_epoch().count();
  // The division rounds down, so a value within the limit can be multiplied by 1000 without
  // overflow.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
  if (seconds > kLimit) return std::numeric_limits<std::int64_t>::max();
  if (seconds < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return seconds * 1000;
}

}  // namespace

date::sys_days DiasLocais::dia(std::int64_t quando_ms) {
  // The end is exclusive because the next offset starts at that instant. The initial stretch [0,
  // 0) holds nothing, so the first call does a lookup.
  if (quando_ms < desde_ms_ || quando_ms >= ate_ms_) {
    try {
      const date::sys_info info =
          zona_->get_info(date::sys_time<std::chrono::milliseconds>{std::chrono::milliseconds(quando_ms)});
      desde_ms_ = saturated_ms(info.begin);
      ate_ms_ = saturated_ms(info.end);
      offset_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(info.offset).count();
    } catch (const std::exception&) {
      // Emptying the stretch makes the next test true, and the later calls look the zone up again
      // instead of using a stale offset.
      desde_ms_ = ate_ms_ = 0;
    }
    if (quando_ms < desde_ms_ || quando_ms >= ate_ms_) return date::sys_days{data_local(zona_, quando_ms, agora_ms_)};
  }
  // Far from the epoch the sum could overflow, and such an instant has no valid date anyway.
  std::int64_t local_ms = 0;
  if (__builtin_add_overflow(quando_ms, offset_ms_, &local_ms)) {
    return date::sys_days{data_local(zona_, quando_ms, agora_ms_)};
  }
  // Rounding down matters before 1970: with an offset of -3 h, 7,200,000 ms becomes -3,600,000,
  // which belongs to day -1 (1969-12-31), not day 0.
  const date::sys_days day =
      date::floor<date::days>(date::sys_time<std::chrono::milliseconds>{std::chrono::milliseconds(local_ms)});
  if (!date::year_month_day{day}.ok()) return date::sys_days{data_local(zona_, quando_ms, agora_ms_)};
  return day;
}

std::int64_t inicio_do_mes(const date::time_zone* zona, date::year_month mes, std::int64_t agora_ms) {
  const date::local_days first{mes / date::day{1}};
  for (int hour = 0; hour <= 2; ++hour) {
    try {
      const date::local_time<std::chrono::milliseconds> local{first + std::chrono::hours(hour)};
      const date::local_info info = zona->get_info(local);
      // When clocks jump from 00:00 to 01:00 on the first, hour 0 is skipped here and hour 1 gives
      // the month's start.
      if (info.result == date::local_info::nonexistent) continue;
      // Without a choice, to_sys would throw on a time that occurs twice.
      const auto instant = zona->to_sys(local, date::choose::earliest);
      return instant.time_since_epoch().count();
    } catch (const std::exception&) {
      return agora_ms;
    }
  }
  return agora_ms;
}

}  // namespace morvik::usage
