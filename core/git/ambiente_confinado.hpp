#pragma once
#include <string>
#include <vector>

// A git in the kernel's barrier inherits Morvik's environment, which names
// the window's ways out: its session bus, its display, Morvik's own
// variables. None is anything git or the user's programs need to do a call's
// work, so none reaches them.
namespace morvik::git {

// The variables the confined call of these git arguments goes without, for
// `run_captured`'s `sem`: the agents' sockets too, except on a call that may
// sign a commit or a tag. Thread: any.
std::vector<std::string> fora_do_ambiente_confinado(const std::vector<std::string>& args);

}  // namespace morvik::git
