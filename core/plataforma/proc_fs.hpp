#pragma once
// What the process tools read from /proc. Used inside this library only.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::plataforma::proc {

struct Stat {
  pid_t pid = 0;
  pid_t ppid = 0;
  pid_t group = 0;  // the process group
  pid_t session = 0;
  pid_t terminal_group = 0;  // the foreground process group of its terminal; -1 without one
  char state = '?';
  std::uint64_t start_ticks = 0;  // clock ticks after boot; with the pid it names one process for good

  bool ended() const { return state == 'Z' || state == 'X'; }
};

// A whole /proc file; nothing when it cannot be opened.
std::optional<std::string> read_proc_file(const std::string& path);

std::optional<Stat> read_stat(pid_t pid);

// Every process of the machine, in the order /proc lists them.
Resultado<std::vector<Stat>> read_all_stats();

std::vector<pid_t> list_pids();

// Turns start ticks into wall time: the boot time and the tick rate.
struct StartClock {
  std::uint64_t boot_seconds = 0;
  std::uint64_t ticks_per_second = 100;
};
std::optional<StartClock> start_clock();

// The start of a process as local time with seven fraction digits and the
// offset, "2024-05-01T10:20:30.1234567-03:00". Every caller gets the same text
// for the same process, so the text can be stored and compared later.
std::optional<std::string> start_time_text(const StartClock& clock, std::uint64_t start_ticks);

// The processes in `seeds` and everything descended from them by ppid.
std::vector<Stat> with_descendants(const std::vector<Stat>& all, const std::vector<Stat>& seeds);

// Ends a set of processes that may keep forking: each member found is stopped
// first, the set is looked for again until no new member turns up, then all of
// them are killed. `members` picks the set from a fresh snapshot. Signals go
// through pidfds checked against the start time, so a pid that was reused in
// between is never hit. This process itself is never signalled. It returns
// once the killed have ended (2 s at most), with the errno of a refused
// signal for `watched` (0 when none).
int stop_then_kill(const std::function<std::vector<Stat>(const std::vector<Stat>&)>& members, pid_t watched = 0);

}  // namespace morvik::plataforma::proc
