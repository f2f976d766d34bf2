#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::plataforma {

// Runs a program for what it prints, so that nothing it starts outlives the
// run: a keeper process leads a session of its own with no controlling
// terminal, adopts every orphan of the program's tree (PR_SET_CHILD_SUBREAPER,
// so also a daemon that forked away into a session of its own) and, once the
// run is over, kills all of them. The program gets our environment without
// the variables named in `unset`, stdin from /dev/null and stderr dropped; a
// read from /dev/tty fails at once.
//
// The run is over when `answered` says the output so far holds what was
// wanted, when the program has ended (with whatever it printed, even if a
// child of it still holds its stdout), or, as an error, when `time_limit`
// passes or `stop` is requested. Returns what the program printed on stdout
// up to then.
// Thread: any.
Resultado<std::string> run_contained_session(const std::filesystem::path& program, const std::vector<std::string>& args,
                                             const std::vector<std::string>& unset,
                                             std::chrono::milliseconds time_limit,
                                             const std::function<bool(std::string_view)>& answered,
                                             std::stop_token stop = {});

}  // namespace morvik::plataforma
