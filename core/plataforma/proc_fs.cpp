/*
 * Turns the text of /proc into process records, finds descendants within a snapshot, and stops and
 * kills sets of processes. A snapshot lists the pids first and then reads each one's stat file, so
 * it is not atomic: processes can appear or end while it is taken. stop_then_kill copes with this
 * by taking snapshots in rounds and by holding a pidfd for each process it stops, so the kill at
 * the end does not depend on what a pid names by then.
 */
#include "core/plataforma/proc_fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/unique_fd.hpp"
#include "core/plataforma/hora_boot.hpp"
#include "core/plataforma/pidfd.hpp"

namespace morvik::plataforma::proc {
namespace {

template <typename T>
bool parse_number(std::string_view text, T& value) {
  // The whole text has to be a number: "12" parses, while "12x", an empty text or a value too
  // large for the type fails.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool is_pid_name(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> read_proc_file(const std::string& path) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      // An error after some data keeps the part already read. An empty file gives an empty string,
      // which callers can tell from a failure.
      return text.empty() ? std::nullopt : std::optional(text);
    }
  }
}

std::optional<Stat> read_stat(pid_t pid) {
  const auto text = read_proc_file(fmt::format("/proc/{}/stat", pid));
  if (!text) return std::nullopt;
  // The command name sits in parentheses and may hold anything, ")" too.
  const auto close = text->rfind(')');
  // The state letter sits two bytes after the parenthesis, past one blank.
  if (close == std::string::npos || close + 2 >= text->size()) return std::nullopt;
  std::vector<std::string_view> fields;
  std::string_view rest = std::string_view(*text).substr(close + 2);
  // Splitting starts at the third field of the line, so fields[i] is field i + 3 in proc(5)
  // numbering: fields[5] is field 8, the terminal's foreground group, and fields[19] is field 22,
  // the start time. Nothing after that is needed.
  while (!rest.empty() && fields.size() < 20) {
    const auto blank = rest.find(' ');
    fields.push_back(rest.substr(0, blank));
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  if (fields.size() < 20 || fields[0].empty()) return std::nullopt;
  Stat stat;
  stat.pid = pid;
  stat.state = fields[0][0];
  if (!parse_number(fields[1], stat.ppid) || !parse_number(fields[2], stat.group) ||
      !parse_number(fields[3], stat.session) || !parse_number(fields[5], stat.terminal_group) ||
      !parse_number(fields[19], stat.start_ticks)) {
    return std::nullopt;
  }
  return stat;
}

std::vector<pid_t> list_pids() {
  std::vector<pid_t> pids;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return pids;
  while (const dirent* entry = readdir(dir)) {
    pid_t pid = 0;
    if (is_pid_name(entry->d_name) && parse_number(std::string_view(entry->d_name), pid)) pids.push_back(pid);
  }
  closedir(dir);
  return pids;
}

Resultado<std::vector<Stat>> read_all_stats() {
  // list_pids gives an empty list when /proc cannot be opened, so this check is what makes an
  // unreadable /proc an error and not a machine without processes.
  if (access("/proc/self/stat", R_OK) != 0) {
    return falha(fmt::format(fmt::runtime(tr("não foi possível ler /proc ({})", "could not read /proc ({})")),
                             std::strerror(errno)));
  }
  std::vector<Stat> all;
  for (const pid_t pid : list_pids()) {
    // A process that ended after the listing has no stat file any more and is skipped.
    if (auto stat = read_stat(pid)) all.push_back(*stat);
  }
  return all;
}

std::optional<StartClock> start_clock() {
  const auto boot = plataforma::boot_time_seconds();
  const long hz = sysconf(_SC_CLK_TCK);
  if (!boot || hz <= 0) return std::nullopt;
  return StartClock{*boot, static_cast<std::uint64_t>(hz)};
}

std::optional<std::string> start_time_text(const StartClock& clock, std::uint64_t start_ticks) {
  const time_t seconds = static_cast<time_t>(clock.boot_seconds + start_ticks / clock.ticks_per_second);
  // With 100 ticks per second, 12345 ticks are 123 whole seconds and 45 left over, which gives
  // 4500000, printed as ".4500000".
  const std::uint64_t fraction = (start_ticks % clock.ticks_per_second) * 10'000'000 / clock.ticks_per_second;
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  const long offset = local.tm_gmtoff;
  // Made positive because the sign is printed on its own: -12600 s becomes 210 minutes, then
  // "-03:30".
  const long offset_minutes = (offset < 0 ? -offset : offset) / 60;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}{}{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, fraction, offset < 0 ? '-' : '+',
                     offset_minutes / 60, offset_minutes % 60);
}

std::vector<Stat> with_descendants(const std::vector<Stat>& all, const std::vector<Stat>& seeds) {
  std::multimap<pid_t, const Stat*> children;
  for (const auto& stat : all) children.emplace(stat.ppid, &stat);
  std::vector<Stat> found;
  std::set<pid_t> seen;
  for (const auto& seed : seeds) {
    if (seen.insert(seed.pid).second) found.push_back(seed);
  }
  // The list is its own queue: children are appended while the loop walks it, level by level. It
  // goes by index because push_back may move the elements, and `seen` keeps a pid from entering
  // twice, so the walk ends.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const auto [begin, end] = children.equal_range(found[i].pid);
    for (auto it = begin; it != end; ++it) {
      if (seen.insert(it->second->pid).second) found.push_back(*it->second);
    }
  }
  return found;
}

namespace {

// A pidfd for exactly the process the snapshot saw: opened, then the start
// time checked again, so a recycled pid gives nothing.
std::optional<UniqueFd> open_same_process(const Stat& seen) {
  UniqueFd fd(pidfd_open(seen.pid, 0));
  if (fd.get() < 0) return std::nullopt;
  const auto now = read_stat(seen.pid);
  if (!now || now->start_ticks != seen.start_ticks) return std::nullopt;
  return fd;
}

}  // namespace

int stop_then_kill(const std::function<std::vector<Stat>(const std::vector<Stat>&)>& members, pid_t watched) {
  const pid_t self = getpid();
  std::map<pid_t, UniqueFd> held;
  int watched_error = 0;
  // A member can fork between a snapshot and its stop; a few rounds catch the
  // children it made. Stopped members make no new ones.
  for (int round = 0; round < 64; ++round) {
    auto all = read_all_stats();
    // A failed snapshot only ends the search; the members already held are still killed below.
    if (!all) break;
    bool found_new = false;
    for (const auto& member : members(*all)) {
      // Stopped members turn up again in later snapshots, so only one not yet held counts as new
      // and asks for another round.
      if (member.pid == self || member.ended() || held.contains(member.pid)) continue;
      auto fd = open_same_process(member);
      if (!fd) continue;
      found_new = true;
      pidfd_send_signal(fd->get(), SIGSTOP, nullptr, 0);
      held.emplace(member.pid, std::move(*fd));
    }
    if (!found_new) break;
  }
  std::vector<int> killed;
  for (const auto& [pid, fd] : held) {
    if (pidfd_send_signal(fd.get(), SIGKILL, nullptr, 0) == 0) {
      // Only accepted kills are waited for, since a refused process could use up the whole bound.
      // The descriptors stay owned by `held`, which outlives the wait.
      killed.push_back(fd.get());
    } else if (pid == watched && errno != ESRCH) {
      watched_error = errno;
    }
  }
  // A killed process still runs until it is scheduled to exit, so a list read
  // at once could show it alive; one stuck in the kernel (a hung mount) is
  // not waited for past the bound.
  wait_for_pidfds(killed, std::chrono::seconds(2));
  return watched_error;
}

}  // namespace morvik::plataforma::proc
