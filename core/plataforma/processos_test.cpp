/*
 * Checks the listing, the start times and the tree kill against real processes: the test binary
 * itself and programs started through spawn_process. Those programs are children of the test, so
 * it reaps them with wait_for_exit; until then an ended one stays in /proc as a zombie.
 */
#include "core/plataforma/processos.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/plataforma/spawn.hpp"
#include "tests/support/process.hpp"

namespace morvik::plataforma {
namespace {

// The result points into `all` and is valid only as long as that list.
const ProcessInfo* find(const std::vector<ProcessInfo>& all, pid_t pid) {
  for (const auto& info : all) {
    if (info.pid == static_cast<std::uint32_t>(pid)) return &info;
  }
  return nullptr;
}

// A failed start gives -1, so callers check for a pid above 0 before using it: kill with -1 would
// signal every process we may signal.
pid_t start(const std::vector<std::string>& argv) {
  SpawnRequest request;
  request.program = argv.front();
  request.args.assign(argv.begin() + 1, argv.end());
  auto pid = spawn_process(request);
  EXPECT_TRUE(pid) << pid.error().texto;
  return pid ? *pid : -1;
}

TEST(Processos, StartTimeIsStableAndMatchesTheSnapshot) {
  const auto own = process_start_time(static_cast<std::uint32_t>(getpid()));
  ASSERT_TRUE(own);
  EXPECT_TRUE(std::regex_match(*own, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}[+-]\d\d:\d\d)"))) << *own;
  EXPECT_EQ(process_start_time(static_cast<std::uint32_t>(getpid())), own);

  const auto all = list_processes();
  ASSERT_TRUE(all) << all.error().texto;
  const auto* self = find(*all, getpid());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->start_time, *own);
  EXPECT_EQ(self->parent_pid, static_cast<std::uint32_t>(getppid()));
  // Holds only while the test binary is built under this name.
  EXPECT_EQ(self->name, "plataforma_tests");
}

TEST(Processos, SnapshotDescribesAChildAsStarted) {
  // The "; exit 0" keeps the shell from replacing itself with sleep. The last two arguments carry
  // a line break and a blank to show that the command line neither quotes nor escapes them.
  const pid_t child = start({"/bin/sh", "-c", "sleep 300; exit 0", "two\nlines", "a b"});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(test::wait_until([&] { return test::process_running(child); }));
  const auto all = list_processes();
  ASSERT_TRUE(all) << all.error().texto;
  const auto* info = find(*all, child);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->parent_pid, static_cast<std::uint32_t>(getpid()));
  // Named after the executable itself, not the link it was started through.
  EXPECT_EQ(info->name, std::filesystem::canonical("/bin/sh").filename().string());
  EXPECT_EQ(info->command_line, "/bin/sh -c sleep 300; exit 0 two\nlines a b");
  EXPECT_EQ(process_start_time(info->pid), info->start_time);
  kill(child, SIGKILL);
  // Reaping removes the /proc entry, so the lookup below finds no process at all.
  wait_for_exit(child);
  EXPECT_EQ(process_start_time(static_cast<std::uint32_t>(child)), std::nullopt);
}

TEST(Processos, KernelTasksAreNamedAfterTheirTask) {
  const auto all = list_processes();
  ASSERT_TRUE(all);
  for (const auto& info : *all) {
    // Kernel tasks have neither an executable link nor arguments, so both texts rest on the last
    // fallback, the task's own name.
    EXPECT_FALSE(info.name.empty()) << info.pid;
    EXPECT_FALSE(info.command_line.empty()) << info.pid;
  }
}

TEST(Processos, KillTreeRefusesLowPids) {
  for (const std::int32_t pid : {1, 0, -5}) {
    SCOPED_TRACE(pid);
    // The language is shared by the whole test program, so the call after the loop puts false, the
    // Portuguese texts, back.
    set_global_language(false);
    EXPECT_EQ(kill_process_tree(pid).error().texto, fmt::format("pid {} não pode ser encerrado", pid));
    set_global_language(true);
    EXPECT_EQ(kill_process_tree(pid).error().texto, fmt::format("pid {} cannot be terminated", pid));
  }
  set_global_language(false);
}

// Ended when it says so: the list read right after (the diagnostics screen's
// refresh) no longer shows any of them.
TEST(Processos, KillTreeEndsEveryLevelBeforeItReturns) {
  // Each "& wait" keeps its shell alive as a parent, which gives three levels: the root, the inner
  // sh and sleep, so two descendants.
  const pid_t root = start({"/bin/sh", "-c", "sh -c 'sleep 300 & wait' & wait"});
  ASSERT_GT(root, 0);
  std::vector<int> tree;
  ASSERT_TRUE(test::wait_until([&] {
    tree = test::descendant_pids(root);
    return tree.size() == 2;
  }));
  ASSERT_TRUE(kill_process_tree(root));
  const auto after = list_processes();
  ASSERT_TRUE(after) << after.error().texto;
  // The root is not reaped yet; it is missing here because the listing leaves zombies out.
  EXPECT_EQ(find(*after, root), nullptr);
  for (const int pid : tree) EXPECT_EQ(find(*after, pid), nullptr) << pid;
  EXPECT_EQ(wait_for_exit(root), 128 + SIGKILL);
  for (const int pid : tree) {
    EXPECT_TRUE(test::wait_until([&] { return !test::process_running(pid); })) << pid;
  }
}

TEST(Processos, KillTreeOfAnEndedProcessSucceeds) {
  const pid_t done = start({"/bin/true"});
  ASSERT_GT(done, 0);
  wait_for_exit(done);
  // The pid is already reaped, so the kill returns before any signal is sent.
  EXPECT_TRUE(kill_process_tree(done));
}

}  // namespace
}  // namespace morvik::plataforma
