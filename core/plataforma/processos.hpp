#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::plataforma {

// One process of a snapshot.
struct ProcessInfo {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  // Local start time, "2024-05-01T10:20:30.1234567-03:00", the same text
  // `process_start_time` gives; empty when it cannot be read.
  std::string start_time;
  // `program_base_name` of the executable (of argv[0] when the executable
  // cannot be read, of the kernel's name for the task when neither can).
  std::string name;
  // The arguments joined by blanks; the executable's name when there are none.
  std::string command_line;

  bool operator==(const ProcessInfo&) const = default;
};

// Every live process of the machine, from /proc; zombies have ended and are left out.
Resultado<std::vector<ProcessInfo>> list_processes();

// The start time of one process, the text `list_processes` gives for it;
// nothing when the process does not exist or has ended.
std::optional<std::string> process_start_time(std::uint32_t pid);

// Whether a process group other than the process's own holds the foreground
// of its terminal: a shell's job runs in front of it. False for a process
// that is gone or has no terminal.
bool runs_a_foreground_job(std::uint32_t pid);

// Ends a process and every process descended from it, at once and by force.
// Pids below 2 are refused and nothing is signalled. A process that is gone
// already counts as ended. This process itself is spared.
Resultado<void> kill_process_tree(std::int32_t pid);

}  // namespace morvik::plataforma
