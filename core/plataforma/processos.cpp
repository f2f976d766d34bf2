/*
 * Describes processes and kills process trees on top of the /proc readers. A listing takes one
 * snapshot and one clock, then reads the names and arguments of each process separately, so a
 * process can vanish between the two steps. A tree kill notes the start ticks of its root first
 * and looks for that pair of pid and ticks in every later snapshot.
 */
#include "core/plataforma/processos.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/caminhos.hpp"
#include "core/plataforma/proc_fs.hpp"

namespace morvik::plataforma {
namespace {

std::string read_file_or_empty(const std::string& path) { return proc::read_proc_file(path).value_or(""); }

std::string executable_name(pid_t pid) {
  std::string link(4096, '\0');
  const ssize_t n = readlink(fmt::format("/proc/{}/exe", pid).c_str(), link.data(), link.size());
  // Kernel tasks have no executable to link to, and other users' links may be unreadable. The
  // empty result makes `describe` fall back to argv[0].
  if (n <= 0) return {};
  link.resize(static_cast<std::size_t>(n));
  // A program replaced on disk while it runs reads "<path> (deleted)".
  constexpr std::string_view kDeleted = " (deleted)";
  if (link.ends_with(kDeleted)) link.resize(link.size() - kDeleted.size());
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text.
  return link.substr(link.rfind('/') + 1);
}

std::string kernel_task_name(pid_t pid) {
  std::string comm = read_file_or_empty(fmt::format("/proc/{}/comm", pid));
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// Nothing when the process ended while it was being read.
std::optional<ProcessInfo> describe(const proc::Stat& stat, const std::optional<proc::StartClock>& clock) {
  ProcessInfo info;
  info.pid = static_cast<std::uint32_t>(stat.pid);
  info.parent_pid = static_cast<std::uint32_t>(stat.ppid);
  if (clock) info.start_time = proc::start_time_text(*clock, stat.start_ticks).value_or("");

  // Arguments end in NUL bytes: "sh\0-c\0ls\0" gives argv0 "sh" and the command line "sh -c ls".
  // The trailing NULs go first, or they would turn into blanks at the end.
  std::string arguments = read_file_or_empty(fmt::format("/proc/{}/cmdline", stat.pid));
  while (!arguments.empty() && arguments.back() == '\0') arguments.pop_back();
  const std::string argv0 = arguments.substr(0, arguments.find('\0'));
  std::replace(arguments.begin(), arguments.end(), '\0', ' ');

  std::string executable = executable_name(stat.pid);
  if (executable.empty()) executable = argv0.substr(argv0.rfind('/') + 1);
  if (executable.empty()) executable = kernel_task_name(stat.pid);
  if (executable.empty()) return std::nullopt;
  info.name = utf8_lossy(program_base_name(executable));
  info.command_line = utf8_lossy(arguments.empty() ? executable : arguments);
  return info;
}

}  // namespace

Resultado<std::vector<ProcessInfo>> list_processes() {
  auto all = proc::read_all_stats();
  if (!all) return std::unexpected(all.error());
  std::vector<ProcessInfo> processes;
  processes.reserve(all->size());
  const auto clock = proc::start_clock();
  for (const auto& stat : *all) {
    // A zombie has ended; only its parent's wait keeps it in /proc.
    if (stat.ended()) continue;
    if (auto info = describe(stat, clock)) processes.push_back(std::move(*info));
  }
  return processes;
}

std::optional<std::string> process_start_time(std::uint32_t pid) {
  // A larger value would turn negative in the cast to pid_t.
  if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
  const auto stat = proc::read_stat(static_cast<pid_t>(pid));
  const auto clock = proc::start_clock();
  if (!stat || stat->ended() || !clock) return std::nullopt;
  return proc::start_time_text(*clock, stat->start_ticks);
}

bool runs_a_foreground_job(std::uint32_t pid) {
  const auto stat = proc::read_stat(static_cast<pid_t>(pid));
  // A shell in group 500 gives false while 500 is in front, and true once its job's group 730 is.
  // Without a terminal the value is -1 and fails the first comparison.
  return stat && !stat->ended() && stat->terminal_group > 0 && stat->terminal_group != stat->group;
}

Resultado<void> kill_process_tree(std::int32_t pid) {
  if (pid < 2) {
    return falha(fmt::format(fmt::runtime(tr("pid {} não pode ser encerrado", "pid {} cannot be terminated")), pid));
  }
  const auto root = proc::read_stat(pid);
  if (!root || root->ended()) return {};
  const int refused = proc::stop_then_kill(
      [&](const std::vector<proc::Stat>& all) {
        // Once the root is gone, or its pid belongs to a newer process, there are no seeds and so
        // no members, and the search for more ends.
        std::vector<proc::Stat> seeds;
        for (const auto& stat : all) {
          if (stat.pid == root->pid && stat.start_ticks == root->start_ticks) seeds.push_back(stat);
        }
        return proc::with_descendants(all, seeds);
      },
      pid);
  if (refused != 0) {
    // A refused signal is only an error while the same process still lives; if it ended in the
    // meantime, the goal is reached.
    const auto now = proc::read_stat(pid);
    if (now && !now->ended() && now->start_ticks == root->start_ticks) {
      return falha(fmt::format(fmt::runtime(tr("kill falhou ({})", "kill failed ({})")), std::strerror(refused)));
    }
  }
  return {};
}

}  // namespace morvik::plataforma
