/*
 * Starts real shell process trees and checks which processes a job ends, finds or leaves alone.
 * start_tree waits until the script's descendants have appeared, so that a test knows the pids it
 * must follow. The tests then drop, terminate or release a job and poll with all_ended, because a
 * kill takes effect a little after the call. Leaders are children of the test process, so the
 * tests reap them with wait_for_exit.
 */
#include "core/plataforma/job.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "core/plataforma/spawn.hpp"
#include "tests/support/process.hpp"

namespace morvik::plataforma {
namespace {

struct Started {
  pid_t leader = -1;
  std::vector<int> members;  // the leader's descendants once they all run
};

// Starts a script as the leader of a new session and waits until it has
// `expected` descendants.
Started start_tree(const std::string& script, std::size_t expected, bool new_session = true) {
  SpawnRequest request;
  request.program = "/bin/sh";
  request.args = {"-c", script};
  request.new_session = new_session;
  Started started;
  auto pid = spawn_process(request);
  EXPECT_TRUE(pid) << pid.error().texto;
  if (!pid) return started;
  started.leader = *pid;
  EXPECT_TRUE(test::wait_until([&] {
    // Each poll replaces the list, so what remains is the snapshot whose size matched `expected`.
    started.members = test::descendant_pids(started.leader);
    return started.members.size() == expected;
  })) << script;
  // Added after the wait because `expected` counts descendants without the leader: a script with 2
  // of them yields 3 pids.
  started.members.push_back(started.leader);
  return started;
}

bool all_ended(const std::vector<int>& pids) {
  for (const int pid : pids) {
    if (test::process_running(pid)) return false;
  }
  return true;
}

TEST(ProcessJob, DroppingTheJobEndsEveryMember) {
  // The closing `wait` keeps each shell alive as a parent. In the last case the two descendants
  // are the inner sh and its sleep.
  const struct {
    const char* name;
    const char* script;
    std::size_t descendants;
  } cases[] = {
      {"background job and a new session", "sleep 300 & setsid sleep 300 & wait", 2},
      {"job control puts jobs in their own groups", "set -m; sleep 300 & sleep 300 & wait", 2},
      {"grandchildren", "sh -c 'sleep 300 & wait' & wait", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tree = start_tree(c.script, c.descendants);
    {
      // The job lives until the end of this block, and its destructor is what ends the tree.
      auto job = create_job_for_process(static_cast<std::uint32_t>(tree.leader));
      ASSERT_TRUE(job) << job.error().texto;
      EXPECT_TRUE(job_has_processes(*job));
    }
    EXPECT_TRUE(test::wait_until([&] { return all_ended(tree.members); }));
    // SIGKILL is 9, so 137 is expected: the leader was killed and did not finish its script by
    // itself.
    EXPECT_EQ(wait_for_exit(tree.leader), 128 + SIGKILL);
  }
}

TEST(ProcessJob, MembersStartedAfterTheJobAreHeldToo) {
  SpawnRequest request;
  request.program = "/bin/sh";
  // `read go` holds the shell until a line arrives on stdin, so the job is created while the
  // leader has no children yet.
  request.args = {"-c", "read go; sleep 300 & setsid sleep 300 & wait"};
  request.new_session = true;
  int go[2];
  // Close-on-exec keeps the child from inheriting stray copies of the pipe ends beside its stdin.
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  request.stdin_fd = go[0];
  const auto leader = spawn_process(request);
  close(go[0]);
  ASSERT_TRUE(leader);
  auto job = create_job_for_process(static_cast<std::uint32_t>(*leader));
  ASSERT_TRUE(job);
  // The newline completes `read`, and the shell goes on to start both sleeps, one of them in a
  // session of its own.
  ASSERT_EQ(write(go[1], "\n", 1), 1);
  close(go[1]);
  std::vector<int> members;
  ASSERT_TRUE(test::wait_until([&] { return (members = test::descendant_pids(*leader)).size() == 2; }));
  terminate_job(*job);
  EXPECT_TRUE(test::wait_until([&] { return all_ended(members); }));
  EXPECT_EQ(wait_for_exit(*leader), 128 + SIGKILL);
  EXPECT_FALSE(job_has_processes(*job));
}

TEST(ProcessJob, ReleasedMembersRunOn) {
  const auto tree = start_tree("sleep 300 & setsid sleep 300 & wait", 2);
  {
    auto job = create_job_for_process(static_cast<std::uint32_t>(tree.leader));
    ASSERT_TRUE(job);
    // std::move is a cast here and no new job is made: `job` itself is emptied, so its destructor
    // at the end of the block kills nothing.
    release_job(std::move(*job));
  }
  for (const int pid : tree.members) EXPECT_TRUE(test::process_running(pid)) << pid;
  // A fresh job over the same leader takes them down.
  terminate_job(*create_job_for_process(static_cast<std::uint32_t>(tree.leader)));
  EXPECT_TRUE(test::wait_until([&] { return all_ended(tree.members); }));
  wait_for_exit(tree.leader);
}

TEST(ProcessJob, LeaderWithoutItsOwnSessionHoldsOnlyItsTree) {
  // The leader shares our session: the job must not reach beyond its tree.
  const auto tree = start_tree("sleep 300 & wait", 1, /*new_session=*/false);
  // This second tree runs in the same session as the first; it would die too if the job took in
  // the whole session and not just the leader's descendants.
  const auto bystander = start_tree("sleep 300 & wait", 1, /*new_session=*/false);
  { auto job = create_job_for_process(static_cast<std::uint32_t>(tree.leader)); }
  EXPECT_TRUE(test::wait_until([&] { return all_ended(tree.members); }));
  for (const int pid : bystander.members) EXPECT_TRUE(test::process_running(pid)) << pid;
  wait_for_exit(tree.leader);
  { auto job = create_job_for_process(static_cast<std::uint32_t>(bystander.leader)); }
  wait_for_exit(bystander.leader);
}

TEST(ProcessJob, NoJobForAMissingProcess) {
  SpawnRequest request;
  request.program = "/bin/true";
  const auto pid = spawn_process(request);
  ASSERT_TRUE(pid);
  // Reaping comes first because a child that has exited but was not waited for still has an entry,
  // and a job can be made for it.
  wait_for_exit(*pid);
  const auto job = create_job_for_process(static_cast<std::uint32_t>(*pid));
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error().texto, "No such process");
  // Pid 0 is refused before the process table is consulted.
  EXPECT_FALSE(create_job_for_process(0));
}

}  // namespace
}  // namespace morvik::plataforma
