#pragma once
#include <string>

namespace morvik::plataforma {

// The PATH the user's login shell sets up, so a tool installed after we
// started (nvm, ~/.local/bin) is found: $SHELL (else /bin/sh) asked as a
// terminal's shell, interactive and login, in a session of its own that is
// ended, with every process a profile started, once it answered; its answer
// is read between markers so a profile's own printing is ignored. Empty when
// the shell fails, gives no answer or takes over 3 s.
//
// The shell runs in the background: a lookup gives the last answer while
// SHELL, HOME and our PATH, which a profile may build on, stay as they were,
// and an answer older than 5 s (no answer: 60 s) is asked for again in the
// background. Only the first lookup for new settings waits for the shell,
// and not on a thread marked with `never_wait_for_login_shell_on_this_thread`,
// which gets empty until the answer is in.
// Thread: any.
std::string login_shell_path();

// Marks the calling thread (a window's) as one that must never wait for the
// login shell.
// Thread: any.
void never_wait_for_login_shell_on_this_thread();

}  // namespace morvik::plataforma
