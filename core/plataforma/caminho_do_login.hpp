#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace morvik::plataforma {

// The PATH the user's login shell sets up, so a tool installed after we
// started (nvm, ~/.local/bin) is found: $SHELL (else /bin/sh) asked as a
// terminal's shell, interactive and login, without a display, in a session
// of its own that is ended, with every process a profile started, once it
// answered; its answer is read between markers so a profile's own printing
// is ignored. Empty when the shell fails or gives no answer, and until a
// slow one answers.
//
// The shell runs in the background: a lookup gives the last answer while
// SHELL, HOME and our PATH, which a profile may build on, stay as they were,
// and an answer older than 5 s (no answer: 60 s) is asked for again in the
// background. Only the first lookup for new settings waits for the shell, at
// most 30 s from the run's start (`LoginShellLimits`), and not on a thread
// marked with `never_wait_for_login_shell_on_this_thread`, which gets empty
// until the answer is in. A shell slower than that goes on, and its answer
// counts once it comes.
// Thread: any.
std::string login_shell_path();

// `login_shell_path` from a run of the shell that starts after this call, so
// what a profile added since the last answer counts. A marked thread gets the
// last answer and the run goes on in the background.
// Thread: any.
std::string fresh_login_shell_path();

// The shell the lookup asks: $SHELL (else the password database's) when it
// can run, else /bin/sh.
// Thread: any.
std::string login_shell_program();

// Whether the shell has answered for the present settings (giving no answer
// counts), so that a lookup would no longer wait.
// Thread: any.
bool login_shell_answered();

// Runs `then` once the shell has answered: at once on the caller's thread if
// it has, else on the lookup's own thread when the run under way ends, at the
// latest when the shell is ended (5 min) or the process ends. `then` must not wait:
// it holds up the lookups behind it.
// Thread: any.
void when_login_shell_answered(std::function<void()> then);

// How long the login shell is waited for: a caller that may wait waits at
// most `first_answer` from the start of the run under way, and the shell is
// ended `longest_run` after it started; its answer counts whenever it comes
// before then, and those waiting on `when_login_shell_answered` are told then.
struct LoginShellLimits {
  std::chrono::milliseconds first_answer;
  std::chrono::milliseconds longest_run;
};

// Changes the limits from now on (a run under way keeps its end): a test
// cannot wait out the ones a user's profile gets.
// Thread: any.
void set_login_shell_limits(LoginShellLimits limits);

// 30 s and 5 min.
LoginShellLimits default_login_shell_limits();

// Marks the calling thread (a window's) as one that must never wait for the
// login shell.
// Thread: any.
void never_wait_for_login_shell_on_this_thread();

}  // namespace morvik::plataforma
