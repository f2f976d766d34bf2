#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::plataforma {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// How one child is started. The program is exec'd directly with the argument
// array; nothing goes through a shell.
struct SpawnRequest {
  std::filesystem::path program;  // a path; a bare name is looked up on the child's PATH
  std::vector<std::string> args;  // without argv[0], which is the program as given
  EnvPairs env;                   // set on top of our environment, in order
  std::vector<std::string> env_remove;
  std::filesystem::path cwd;  // empty: ours
  // A folder opened and checked beforehand, entered by its descriptor in
  // place of `cwd`, so what lies at its path by then does not count. Borrowed
  // for the call.
  int cwd_fd = -1;
  // The child's standard streams; -1 gives /dev/null. The fds are duplicated,
  // the caller keeps and closes its own.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  bool new_session = false;           // the child leads a session of its own (setsid)
  bool controlling_terminal = false;  // with new_session: its stdin, a terminal, becomes the session's
  // Short of a session, the child may lead a process group of its own in
  // ours: it keeps our controlling terminal, and the group outlives it.
  bool new_process_group = false;
  // With neither: the child joins this process group of our session (our
  // parent's, the terminal's foreground one, when we left it). 0: ours.
  pid_t process_group = 0;
  // The child gets SIGKILL when this process ends. The signal is tied to the
  // thread that forks, so such children are forked from one thread that lives
  // as long as the process.
  bool die_with_parent = false;
};

// Starts the child and returns its pid once it has exec'd. A failure to find
// or exec the program is the system's error text ("No such file or directory").
// The caller reaps the child (`wait_for_exit`).
Resultado<pid_t> spawn_process(const SpawnRequest& request);

// Blocks until the child ends; its exit code, or 128 + the signal that ended it.
int wait_for_exit(pid_t pid);

// A wait status as `wait_for_exit` answers it.
int exit_code_of(int status);

// The exit code when the child has ended, without blocking.
std::optional<int> try_wait(pid_t pid);

// "exit code: 3"; a code with its highest bit set is written in hexadecimal ("0x...").
std::string exit_status_text(int code);

}  // namespace morvik::plataforma
