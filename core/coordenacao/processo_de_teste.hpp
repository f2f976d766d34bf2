/*
 * Runs the `morvik` executable for tests, either to completion through run_cli or in the
 * background through Background. Both take their environment from environment_with, so MORVIK_
 * variables set in the shell that started the tests do not reach a mission's variables. A
 * Background owns its child process: wait() or kill_now() ends that ownership, and otherwise the
 * destructor kills and reaps the child.
 */
#pragma once
// Test helpers: the real `morvik` executable run as a mission agent would run
// it, with MORVIK_* taken from the test alone.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/plataforma/spawn.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

// Declared outside the namespace so that it names the C library's variable; inside, it would
// declare a different one.
extern char** environ;

namespace morvik::coordenacao::teste {

using Vars = std::map<std::string, std::string>;

// Our environment without any MORVIK_ variable, plus `vars`.
inline Vars environment_with(const Vars& vars) {
  Vars env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto eq = text.find('=');
    if (eq == std::string::npos || text.starts_with("MORVIK_")) continue;
    env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  // Written after the inherited entries, so a variable the test gives wins over one of the same
  // name.
  for (const auto& [k, v] : vars) env[k] = v;
  return env;
}

inline Vars mission_task(const std::filesystem::path& projeto, std::int64_t missao, std::uint32_t tarefa) {
  return {{"MORVIK_PROJETO", projeto.string()},
          {"MORVIK_MISSAO", std::to_string(missao)},
          {"MORVIK_TAREFA", std::to_string(tarefa)}};
}

// Puts the program at index 0: {"vez", "db"} becomes {executable, "--zd-cli", "vez", "db"}.
inline std::vector<std::string> cli(std::vector<std::string> args) {
  args.insert(args.begin(), {test::morvik_exe(), "--zd-cli"});
  return args;
}

inline test::RunResult run_cli(const std::vector<std::string>& args, const Vars& vars, const std::string& cwd = {}) {
  return test::run_process(cli(args), {.stdin_text = {}, .env = environment_with(vars), .cwd = cwd});
}

// A `morvik` running in the background, its output going to files.
class Background {
 public:
  Background(const std::filesystem::path& folder, const std::string& name, const std::vector<std::string>& args,
             const Vars& vars)
      : out_(folder / (name + ".out")), err_(folder / (name + ".err")) {
    plataforma::SpawnRequest request;
    request.program = test::morvik_exe();
    // `args` has the form cli() gives, program first. That element is skipped because
    // request.program already names it, so `args` must not be empty.
    request.args.assign(args.begin() + 1, args.end());
    for (const auto& [k, v] : environment_with(vars)) request.env.emplace_back(k, v);
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text(*entry);
      // environment_with merely leaves these variables out, so the request also lists them for
      // removal, by name alone: MORVIK_MISSAO=7 gives MORVIK_MISSAO.
      if (text.starts_with("MORVIK_")) request.env_remove.push_back(text.substr(0, text.find('=')));
    }
    const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    request.stdout_fd = out;
    request.stderr_fd = err;
    auto pid = plataforma::spawn_process(request);
    close(out);
    close(err);
    EXPECT_TRUE(pid) << (pid ? "" : pid.error().texto);
    // Zero means there is no child to end, which makes the destructor do nothing after a failed
    // spawn.
    pid_ = pid ? *pid : 0;
  }
  ~Background() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      plataforma::wait_for_exit(pid_);
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  // Clearing pid_ keeps the destructor from signalling a pid that was already reaped and may
  // belong to another process by then.
  int wait() { return plataforma::wait_for_exit(std::exchange(pid_, 0)); }
  void kill_now() {
    kill(pid_, SIGKILL);
    wait();
  }
  // Gives what the child has written so far; the complete text needs wait() first.
  std::string err() const { return test::read_file(err_); }
  std::string out() const { return test::read_file(out_); }

 private:
  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = 0;
};

}  // namespace morvik::coordenacao::teste
