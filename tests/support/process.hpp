#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvik::test {

struct RunResult {
  int exit_code = -1;  // 128 + signal when killed by one
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string stdin_text;
  // Replaces the whole environment when set; nullopt inherits ours.
  std::optional<std::map<std::string, std::string>> env;
  std::string cwd;
};

// Runs a program (argv[0] is its path) to the end and collects its output.
RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options = {});

// Whether a process exists and has not ended (an unreaped zombie has ended).
bool process_running(int pid);

// Every live process descended from `pid` by parent links, read from /proc.
std::vector<int> descendant_pids(int pid);

// The real executable built beside the tests, or the one MORVIK_TEST_EXE
// names (a sanitizer build of the suites alone runs another build's).
std::string morvik_exe();

// A helper program built beside the tests (a CMake target of tests/fakes).
std::string built_program(const std::string& name);

// Starts `argv` (found on PATH) in the background with `extra_env` before our
// environment and its standard output on a pipe; answers its pid once it has
// written its first line, read into `line` (empty when it ended first).
// Standard error goes to /dev/null when `quiet`.
int spawn_reading_line(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                       std::string& line, bool quiet = false);

// Ends a process started in the background with SIGTERM and reaps it; the
// pid becomes -1. Nothing happens when it already is.
void end_process(int& pid);

// A stand-in program from tests/fakes.
std::string fake_program(const std::string& name);

// Polls `condition` until it holds or `timeout` passes; returns the last answer.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace morvik::test
