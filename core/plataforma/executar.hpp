#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/plataforma/spawn.hpp"

namespace morvik::plataforma {

struct ProgramOutput {
  int exit_code = 0;  // or 128 + the signal that ended the program
  std::string out;    // raw bytes
  std::string err;
};

struct RunOptions {
  std::filesystem::path cwd;  // empty: ours
  EnvPairs env;               // set on top of our environment
  std::vector<std::string> env_remove;
  std::string input;  // written to the program's stdin; empty gives /dev/null
  // Zero: no limit. Otherwise the program runs in a session of its own, and
  // once the limit passes that whole session is killed and the run fails.
  std::chrono::milliseconds time_limit{0};
};

// Runs a program to its end with stdout and stderr captured. Both are drained
// at once, so a program that fills one pipe while we wait on the other cannot
// stall. Reading stops when the program itself has ended and its pipes are
// empty: a background child it left holding them does not keep us waiting.
// A program that cannot be started gives the system's error text.
Resultado<ProgramOutput> run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const RunOptions& options = {});

}  // namespace morvik::plataforma
