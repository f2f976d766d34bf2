#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::plataforma {

// Holds a child and every process it grows, so that they can be ended
// together. The child should lead a session of its own (see
// `SpawnRequest::new_session`): then the members are the processes of that
// session, whatever process group a shell puts them in, plus everything
// descended from a member, also a program that started a session of its own.
// A child that leads only a process group (`SpawnRequest::new_process_group`)
// holds the processes of that group and their descendants; the group, like a
// session, outlives its leader. A child that leads neither holds only itself
// and its descendants.
//
// Dropping the job ends its members, unless it was released first.
class ProcessJob {
 public:
  // What the first member leads, which decides who else is a member.
  enum class Leads { nothing, group, session };

  ProcessJob(ProcessJob&& other) noexcept;
  ProcessJob& operator=(ProcessJob&& other) noexcept;
  ProcessJob(const ProcessJob&) = delete;
  ProcessJob& operator=(const ProcessJob&) = delete;
  ~ProcessJob();

  pid_t leader() const { return leader_; }

 private:
  friend Resultado<ProcessJob> create_job_for_process(std::uint32_t pid);
  friend bool job_has_processes(const ProcessJob& job);
  friend void terminate_job(const ProcessJob& job);
  friend void release_job(ProcessJob&& job);
  friend void add_process_to_job(ProcessJob& job, pid_t pid);

  ProcessJob(pid_t leader, std::uint64_t leader_start_ticks, Leads leads);

  pid_t leader_ = 0;  // 0 once released or moved from
  std::uint64_t leader_start_ticks_ = 0;
  Leads leads_ = Leads::nothing;
  std::vector<std::pair<pid_t, std::uint64_t>> added_;  // pid and start ticks
};

// Puts a running process into a new job. Fails with the system's text when the
// process does not exist.
Resultado<ProcessJob> create_job_for_process(std::uint32_t pid);

// Makes a running process, and what descends from it, members too: one that
// left the job's group or session and whose parent ended before, so that it
// no longer descends from any member (a subreaper adopted it). Nothing
// happens when the process does not exist.
void add_process_to_job(ProcessJob& job, pid_t pid);

// `add_process_to_job` for every child of `parent` but the caller: the
// orphans a subreaper `parent` has adopted.
void add_children_to_job(ProcessJob& job, pid_t parent);

// Whether any member is still running (an ended process waiting to be reaped
// does not count).
bool job_has_processes(const ProcessJob& job);

// Stops every member, then kills them all. Members end with SIGKILL.
void terminate_job(const ProcessJob& job);

// Lets the job go: its members run on by themselves.
void release_job(ProcessJob&& job);

// Ends every process descended from this one as `terminate_job` ends a job's
// members, until none is left running. For a subreaper that is every process
// its children ever started, whatever group or session they moved to.
void end_descendants();

}  // namespace morvik::plataforma
