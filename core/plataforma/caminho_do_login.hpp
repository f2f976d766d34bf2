#pragma once
#include <string>

namespace morvik::plataforma {

// The PATH the user's login shell sets up, so a tool installed after we
// started (nvm, ~/.local/bin) is found: $SHELL (else /bin/sh) run as a login
// shell, its answer read between markers so a profile's own printing is
// ignored. Empty when the shell fails, gives no answer or takes over 3 s (its
// process group is then killed). An answer is reused for 5 s, no answer for
// 60 s, while SHELL, HOME and our PATH, which a profile may build on, stay as
// they were.
// Thread: any.
std::string login_shell_path();

}  // namespace morvik::plataforma
