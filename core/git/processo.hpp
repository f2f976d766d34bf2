#pragma once
#include <chrono>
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

// How long a git call may take: one that only reads (a status, a listing)
// ends in seconds even on a large repository, and one that writes may run the
// hooks the user allowed, a test suite among them.
inline constexpr std::chrono::milliseconds kPrazoDeLeitura = std::chrono::minutes(2);
inline constexpr std::chrono::milliseconds kPrazoDeTrabalho = std::chrono::minutes(30);

// kPrazoDeLeitura, or the whole seconds in MORVIK_TESTE_PRAZO_DE_LEITURA,
// which only tests set: a read that never ends then meets its bound within
// the test. Thread: any.
std::chrono::milliseconds prazo_de_leitura();

// Runs argv[0], looked up on PATH, with argv as its arguments and no shell.
// Standard input is /dev/null; standard output and standard error are drained
// together, so a child that fills one pipe while we read the other cannot
// stall. The environment is ours with `env` set on top. Waits for the exit
// at most `prazo`: then the child and every process of its group (it leads
// one of its own) are killed, and the error is of kind `cortado`. A child
// that cannot be started gives the system's message for the error, with its
// kind. With `confinamento` the child runs in that kernel sandbox from
// before it execs; a child the sandbox does not let exec fails to start,
// with the system's message. The variables `sem` names are left out of the
// environment before `env` is set; a name ending in "*" stands for every
// name it begins.
Resultado<ProcessOutput> run_captured(const std::vector<std::string>& argv, const EnvOverrides& env = {},
                                      const plataforma::Confinamento* confinamento = nullptr,
                                      std::chrono::milliseconds prazo = kPrazoDeTrabalho,
                                      const std::vector<std::string>& sem = {});

// Called on the calling thread before every process `run_captured` starts,
// with its argv; none by default. A program's tests set it to check that no
// git runs on a thread that must never wait for one. Thread: any.
using BeforeRun = void (*)(const std::vector<std::string>& argv);
void set_before_run(BeforeRun check);

}  // namespace morvik::git
