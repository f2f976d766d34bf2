#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/base/erro.hpp"
#include "core/plataforma/landlock.hpp"

namespace morvik::git {

struct ProcessOutput {
  int status = -1;  // the exit code, or 128 + signal when a signal ended it
  std::string out;
  std::string err;
};

using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

// Runs argv[0], looked up on PATH, with argv as its arguments and no shell.
// Standard input is /dev/null; standard output and standard error are drained
// together, so a child that fills one pipe while we read the other cannot
// stall. The environment is ours with `env` set on top. Waits for the exit,
// without a time limit. A child that cannot be started gives the system's
// message for the error, with its kind. With `confinamento` the child runs
// in that kernel sandbox from before it execs; a child the sandbox does not
// let exec fails to start, with the system's message.
Resultado<ProcessOutput> run_captured(const std::vector<std::string>& argv, const EnvOverrides& env = {},
                                      const plataforma::Confinamento* confinamento = nullptr);

// Called on the calling thread before every process `run_captured` starts,
// with its argv; none by default. A program's tests set it to check that no
// git runs on a thread that must never wait for one. Thread: any.
using BeforeRun = void (*)(const std::vector<std::string>& argv);
void set_before_run(BeforeRun check);

}  // namespace morvik::git
