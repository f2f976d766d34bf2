#include "desktop/missoes/tarefa/acceptance_script.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/pty/manager.hpp"
#include "desktop/missoes/git/trabalho_no_worktree.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "desktop/missoes/test_repo.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes {
namespace {

// Runs acceptance commands in a real pseudo-terminal, as a task's pane does,
// in a task's worktree.
class AcceptanceRun : public test::MissionRepo {
 protected:
  AcceptanceRun() { task_branch(1, 1, "aceite", {}); }

  void start(std::string_view command) {
    const plataforma::ShellCommand shell = acceptance_command(command);
    pty::PtySpawnRequest spawn;
    spawn.cwd = worktree;
    spawn.command = pty::PtyCommand{shell.program, shell.args};
    spawn.cols = 100;
    spawn.rows = 30;
    const auto started = terminals.spawn_terminal("tarefa-1-1", std::move(spawn));
    ASSERT_TRUE(started) << started.error().message();
  }

  std::optional<std::uint32_t> wait_for_exit() {
    test::wait_until([&] { return exit_code().has_value(); });
    return exit_code();
  }

  std::optional<std::uint32_t> exit_code() const {
    const std::lock_guard lock(mutex);
    return code;
  }
  std::string screen() const {
    const std::lock_guard lock(mutex);
    return printed;
  }
  // Whether the command at work under `shell` reaches its `sleep`.
  bool sleeping(std::uint32_t shell) const {
    return test::wait_until([&] {
      for (const int pid : test::descendant_pids(static_cast<int>(shell))) {
        if (test::read_file("/proc/" + std::to_string(pid) + "/comm") == "sleep\n") return true;
      }
      return false;
    });
  }
  std::string file(std::string_view name) const { return test::read_file(worktree / name); }

  std::filesystem::path worktree = worktrees(1) / "1";
  mutable std::mutex mutex;
  std::string printed;
  std::optional<std::uint32_t> code;
  pty::PtyManager terminals{[this](pty::PtyEvent event) {
                              const std::lock_guard lock(mutex);
                              if (auto* out = std::get_if<pty::PtyOutput>(&event)) printed += out->text;
                              if (auto* end = std::get_if<pty::PtyExit>(&event)) code = end->code;
                            },
                            1 << 16};
};

TEST_F(AcceptanceRun, MirrorsBothStreamsAndWritesTheBareExitCode) {
  std::filesystem::create_directories(worktree / ".morvik");
  test::write_file(worktree / kAceiteCodigo, "0");
  test::write_file(worktree / kAceiteSaida, "old run\n");
  start("echo a; echo b >&2; exit 3");
  EXPECT_EQ(wait_for_exit(), 3u);
  EXPECT_EQ(file(kAceiteSaida), "a\nb\n");
  EXPECT_EQ(file(kAceiteCodigo), "3");
  EXPECT_EQ(read_acceptance_exit_code(worktree), 3);
  EXPECT_NE(screen().find("\xE2\x96\xB8 echo a; echo b >&2; exit 3"), std::string::npos);
}

TEST_F(AcceptanceRun, QuotesSubstitutionsAndBackticksRunAsWritten) {
  const std::string command = R"(printf '%s|' "a  b" 'it''s' $(echo sub) `echo tick` "$0"; false | true)";
  start(command);
  EXPECT_EQ(wait_for_exit(), 0u);
  EXPECT_EQ(file(kAceiteSaida), "a  b|its|sub|tick|zd-aceite|");
  EXPECT_EQ(file(kAceiteCodigo), "0");
}

// Each run imports two modules, so Python leaves a cache of each; the second
// run follows a change to one module only and leaves the other's cache as the
// first run wrote it. Neither cache is anyone's work, while a note the user
// wrote between the runs is.
TEST_F(AcceptanceRun, WhatAnyRunWroteStaysOutOfTheWorkAfterTheNextRun) {
  test::write_file(worktree / kMorvikGitignore, "*\n");
  test::commit_in(worktree, {{"um.py", "UM = 1\n"}, {"dois.py", "DOIS = 2\n"}}, "modulos");
  const auto run = [&] {
    {
      const std::lock_guard lock(mutex);
      code.reset();
    }
    // Whatever the environment says, as a project's own caches would be written.
    start("env -u PYTHONDONTWRITEBYTECODE python3 -c 'import um, dois'");
    ASSERT_EQ(wait_for_exit(), 0u) << screen();
  };
  run();
  ASSERT_TRUE(std::filesystem::exists(worktree / "__pycache__"));
  std::map<std::string, std::filesystem::file_time_type> first;
  for (const auto& cache : std::filesystem::directory_iterator(worktree / "__pycache__")) {
    first[cache.path().filename()] = cache.last_write_time();
  }
  ASSERT_EQ(first.size(), 2u);
  test::write_file(worktree / "notas.txt", "minhas\n");
  test::commit_in(worktree, {{"um.py", "UM = 10\n"}}, "ajuste");
  run();
  std::size_t untouched = 0;
  for (const auto& [name, written] : first) {
    untouched += std::filesystem::last_write_time(worktree / "__pycache__" / name) == written ? 1 : 0;
  }
  ASSERT_EQ(untouched, 1u) << "the second run was to leave one module's cache as it was";

  const auto folder = PastaGuardada::abrir(worktree);
  ASSERT_TRUE(folder) << folder.error().texto;
  const auto work = work_entries(*folder, task_excluded_paths(worktree));
  ASSERT_TRUE(work) << work.error().texto;
  std::vector<std::string> paths;
  for (const auto& entry : *work) paths.push_back(entry.path);
  EXPECT_EQ(paths, std::vector<std::string>{"notas.txt"});
}

// A run cut off before its end (killed, as a crash or an update's restart
// leaves it, or hung up, as a quit does) still keeps the cache it wrote out of
// the work; once the next run started, or its end was taken, what is written
// later is work again.
TEST_F(AcceptanceRun, ARunCutOffKeepsWhatItWroteOutOfTheWork) {
  test::write_file(worktree / kMorvikGitignore, "*\n");
  test::commit_in(worktree, {{"um.py", "UM = 1\n"}}, "modulo");
  const struct {
    const char* name;
    int signal;
    bool next_run;
  } cases[] = {
      {"killed, then the next run", SIGKILL, true},
      {"killed, then its end taken", SIGKILL, false},
      {"hung up, then the next run", SIGHUP, true},
  };
  const auto work = [&] {
    const auto folder = PastaGuardada::abrir(worktree);
    EXPECT_TRUE(folder) << folder.error().texto;
    const auto entries = work_entries(*folder, task_excluded_paths(worktree));
    EXPECT_TRUE(entries) << entries.error().texto;
    std::vector<std::string> paths;
    for (const auto& entry : entries.value_or(std::vector<StatusEntry>{})) paths.push_back(entry.path);
    return paths;
  };
  const auto forget_run = [&] {
    const std::lock_guard lock(mutex);
    code.reset();
    printed.clear();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(worktree / "__pycache__");
    std::filesystem::remove_all(worktree / "notas.txt");
    std::filesystem::remove_all(worktree / kAceitesAnteriores);
    forget_run();
    start("env -u PYTHONDONTWRITEBYTECODE python3 -c 'import um'; sleep 30");
    const auto shell = terminals.terminal_pid("tarefa-1-1");
    ASSERT_TRUE(shell);
    ASSERT_TRUE(sleeping(*shell));
    ASSERT_TRUE(std::filesystem::exists(worktree / "__pycache__"));
    ASSERT_EQ(::kill(-static_cast<pid_t>(*shell), c.signal), 0);
    ASSERT_TRUE(wait_for_exit().has_value());
    EXPECT_EQ(work(), std::vector<std::string>{}) << "the cut run's cache is no work";

    if (c.next_run) {
      forget_run();
      start("true");
      ASSERT_EQ(wait_for_exit(), 0u) << screen();
    } else {
      close_cut_off_runs(worktree);
    }
    test::write_file(worktree / "notas.txt", "minhas\n");
    std::filesystem::last_write_time(worktree / "notas.txt",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::minutes(1));
    EXPECT_EQ(work(), std::vector<std::string>{"notas.txt"});
  }
}

TEST_F(AcceptanceRun, AnInterruptKeepsTheOutputAndWritesNoCode) {
  start("echo started; sleep 30; echo never");
  ASSERT_TRUE(test::wait_until(
      [&] { return std::filesystem::exists(worktree / kAceiteSaida) && file(kAceiteSaida) == "started\n"; }));
  // The user presses Ctrl-C on the command at work: bash itself can miss an
  // interrupt that comes while it is still starting the next program.
  const auto shell = terminals.terminal_pid("tarefa-1-1");
  ASSERT_TRUE(shell);
  ASSERT_TRUE(sleeping(*shell));
  ASSERT_TRUE(terminals.write_terminal("tarefa-1-1", "\x03"));
  EXPECT_TRUE(wait_for_exit().has_value());
  EXPECT_EQ(file(kAceiteSaida), "started\n");
  EXPECT_FALSE(std::filesystem::exists(worktree / kAceiteCodigo));
  EXPECT_EQ(read_acceptance_exit_code(worktree), std::nullopt);
}

}  // namespace
}  // namespace morvik::missoes
