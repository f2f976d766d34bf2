/*
 * Works out which processes belong to a job and ends them. Membership is not kept as a list:
 * members_of derives it from a snapshot of the process table, taking as seeds what matches the
 * session, the group, the leader or added_, then adding their descendants. job_has_processes and
 * terminate_job both go through it, so they agree on who is a member. A leader_ of 0 marks a job
 * that holds nothing, and the functions that act on a job check it first. end_descendants needs no
 * job and starts from the caller's own children.
 */
#include "core/plataforma/job.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/plataforma/proc_fs.hpp"

namespace morvik::plataforma {
namespace {

using Leads = ProcessJob::Leads;

using Added = std::vector<std::pair<pid_t, std::uint64_t>>;

std::vector<proc::Stat> members_of(const std::vector<proc::Stat>& all, pid_t leader, std::uint64_t leader_start_ticks,
                                   Leads leads, const Added& added) {
  std::vector<proc::Stat> seeds;
  for (const auto& stat : all) {
    // Pid and start ticks are compared together: a pid alone may by now belong to a newer process
    // that took over the number.
    const bool was_added = std::find(added.begin(), added.end(), std::pair{stat.pid, stat.start_ticks}) != added.end();
    // Session and group ids outlive their leader: the kernel does not hand
    // the number to a new process while any member is left.
    const bool in_session = leads == Leads::session && stat.session == leader;
    const bool in_group = leads == Leads::group && stat.group == leader;
    // With Leads::nothing and an empty added_, this is the one test that can match, so the job is
    // the leader and its descendants.
    const bool is_leader = stat.pid == leader && stat.start_ticks == leader_start_ticks;
    if (in_session || in_group || is_leader || was_added) seeds.push_back(stat);
  }
  return proc::with_descendants(all, seeds);
}

}  // namespace

ProcessJob::ProcessJob(pid_t leader, std::uint64_t leader_start_ticks, Leads leads)
    : leader_(leader), leader_start_ticks_(leader_start_ticks), leads_(leads) {}

// Zeroing the source's leader_ keeps its destructor from ending the members that now belong to
// this job.
ProcessJob::ProcessJob(ProcessJob&& other) noexcept
    : leader_(std::exchange(other.leader_, 0)),
      leader_start_ticks_(other.leader_start_ticks_),
      leads_(other.leads_),
      added_(std::move(other.added_)) {}

ProcessJob& ProcessJob::operator=(ProcessJob&& other) noexcept {
  if (this != &other) {
    // The old members must end before leader_ is overwritten, since nothing could find them
    // afterwards. The self-check above keeps a job assigned to itself from killing its own
    // members.
    if (leader_ != 0) terminate_job(*this);
    leader_ = std::exchange(other.leader_, 0);
    leader_start_ticks_ = other.leader_start_ticks_;
    leads_ = other.leads_;
    added_ = std::move(other.added_);
  }
  return *this;
}

ProcessJob::~ProcessJob() {
  if (leader_ != 0) terminate_job(*this);
}

Resultado<ProcessJob> create_job_for_process(std::uint32_t pid) {
  // pid_t is signed, so a larger value would not survive the cast below; 0 names no process and is
  // also the mark of an empty job.
  if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) {
    return falha(std::strerror(ESRCH));
  }
  const auto stat = proc::read_stat(static_cast<pid_t>(pid));
  // A child that already exited but is not yet reaped still names its
  // session, whose other members (a backgrounded grandchild) the job must end.
  if (!stat || stat->state == 'X') return falha(std::strerror(ESRCH));
  // Session is tested first because a session leader leads its process group too. Pid 500 in
  // session 500 and group 500 gives session; in session 400 and group 500, group; in session 400
  // and group 450, nothing.
  const Leads leads = stat->session == stat->pid ? Leads::session
                      : stat->group == stat->pid ? Leads::group
                                                 : Leads::nothing;
  return ProcessJob(stat->pid, stat->start_ticks, leads);
}

bool job_has_processes(const ProcessJob& job) {
  if (job.leader_ == 0) return false;
  const auto all = proc::read_all_stats();
  // An unreadable process table gives the same answer as a job without members.
  if (!all) return false;
  for (const auto& member : members_of(*all, job.leader_, job.leader_start_ticks_, job.leads_, job.added_)) {
    if (!member.ended()) return true;
  }
  return false;
}

void terminate_job(const ProcessJob& job) {
  if (job.leader_ == 0) return;
  // This snapshot serves to report that the process table cannot be read; the callback below works
  // on the ones stop_then_kill passes to it.
  if (auto all = proc::read_all_stats(); !all) {
    fmt::print(stderr, "grupo: encerrar o grupo falhou: {}\n", all.error().texto);
    return;
  }
  proc::stop_then_kill([&](const std::vector<proc::Stat>& all) {
    return members_of(all, job.leader_, job.leader_start_ticks_, job.leads_, job.added_);
  });
}

// No process is touched: with leader_ at 0 the destructor and terminate_job pass the job by, and
// what is left in added_ is no longer looked at.
void release_job(ProcessJob&& job) { job.leader_ = 0; }

void end_descendants() {
  const pid_t self = getpid();
  const auto descendants = [self](const std::vector<proc::Stat>& all) {
    std::vector<proc::Stat> children;
    for (const auto& stat : all) {
      // The caller is left out of the seeds, so it does not stop or kill itself.
      if (stat.ppid == self) children.push_back(stat);
    }
    return proc::with_descendants(all, children);
  };
  // A member killed hands the children it had to us, maybe after the last
  // snapshot: looked for again until none runs.
  while (true) {
    const auto all = proc::read_all_stats();
    if (!all) {
      fmt::print(stderr, "grupo: encerrar os descendentes falhou: {}\n", all.error().texto);
      return;
    }
    const auto members = descendants(*all);
    // Ended but unreaped processes count as done; they stay in the table until their parent waits
    // for them, and counting them could keep this loop going forever.
    if (std::none_of(members.begin(), members.end(), [](const proc::Stat& s) { return !s.ended(); })) return;
    proc::stop_then_kill(descendants);
  }
}

void add_children_to_job(ProcessJob& job, pid_t parent) {
  const std::filesystem::path tasks = fmt::format("/proc/{}/task", parent);
  std::error_code error;
  // The kernel lists children under the thread that holds them, so each thread of `parent` is
  // read. If `parent` is gone, `error` is set and the loop does not start.
  for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
    const auto listing = proc::read_proc_file((it->path() / "children").string());
    if (!listing) continue;
    std::istringstream pids(*listing);
    for (pid_t pid = 0; pids >> pid;) {
      // The caller may itself be a child of `parent`; as a member it would be killed along with
      // the job.
      if (pid != getpid()) add_process_to_job(job, pid);
    }
  }
}

void add_process_to_job(ProcessJob& job, pid_t pid) {
  if (job.leader_ == 0) return;
  const auto stat = proc::read_stat(pid);
  if (!stat || stat->ended()) return;
  const std::pair member{stat->pid, stat->start_ticks};
  // Repeated calls with the same child leave one entry, while a new process under a reused pid has
  // other start ticks and gets its own.
  if (std::find(job.added_.begin(), job.added_.end(), member) == job.added_.end()) job.added_.push_back(member);
}

}  // namespace morvik::plataforma
