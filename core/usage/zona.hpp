#pragma once
#include <chrono>
#include <cstdint>

#include <date/date.h>
#include <date/tz.h>

namespace morvik::usage {

// The machine's local time zone: the zone named by TZ when the tz database
// knows it (the user's own choice on this platform), else the system's.
const date::time_zone* zona_local();

// The local calendar date of an instant in milliseconds; an instant the date
// library cannot represent counts as `agora_ms`.
date::year_month_day data_local(const date::time_zone* zona, std::int64_t quando_ms, std::int64_t agora_ms);

// `data_local` for many instants, mostly near one another: the zone's offset
// is looked up once per stretch of time it holds for, not once per instant.
class DiasLocais {
 public:
  DiasLocais(const date::time_zone* zona, std::int64_t agora_ms) : zona_(zona), agora_ms_(agora_ms) {}
  date::sys_days dia(std::int64_t quando_ms);

 private:
  const date::time_zone* zona_;
  std::int64_t agora_ms_;
  // The stretch [desde_ms, ate_ms) the cached offset holds for; empty at first.
  std::int64_t desde_ms_ = 0;
  std::int64_t ate_ms_ = 0;
  std::int64_t offset_ms_ = 0;
};

// The first instant (ms) of a local month: local midnight of its first day,
// else 01:00, else 02:00 when those do not exist, the earlier instant when
// ambiguous; `agora_ms` when none exists.
std::int64_t inicio_do_mes(const date::time_zone* zona, date::year_month mes, std::int64_t agora_ms);

}  // namespace morvik::usage
