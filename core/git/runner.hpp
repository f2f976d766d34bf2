#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/processo.hpp"

namespace morvik::git {

using Args = std::vector<std::string>;

// A git call ready to run: the whole argv, the environment it adds, and the
// operation's own arguments, which are what error messages show.
struct GitCommand {
  std::vector<std::string> argv;
  EnvOverrides env;
  Args args;
};

// "git -c core.longpaths=true -C <folder> <args...>". The folder reaches git
// byte for byte; nothing is split, expanded or quoted.
GitCommand git_command(const std::filesystem::path& folder, Args args);

// Output text (lossy UTF-8, untrimmed) when git exits 0; otherwise
// "git <args> falhou: <trimmed stderr>", or the start failure.
Resultado<std::string> run_git(const GitCommand& command);

// Starts git and returns its raw outcome, for callers that judge the exit
// status themselves. Only a start failure is an error.
Resultado<ProcessOutput> launch_git(const GitCommand& command);

// Whether git exits 0; a git that cannot start counts as not.
bool git_succeeds(const std::filesystem::path& folder, Args args);
// run_git for a call whose output nobody reads.
Resultado<void> run_git_for_effect(const std::filesystem::path& folder, Args args);

// The same call as run_git with the error as plain text; a git that cannot be
// started gives the system's message alone.
std::expected<std::string, std::string> git_run(const std::filesystem::path& folder, Args args);

// "não foi possível executar o git: <system error>".
std::string spawn_failure_text(std::error_code erro);
// "git <args> falhou: <stderr>", stderr decoded lossily and trimmed.
std::string git_failure_text(const Args& args, std::string_view err);
// A folder as messages show it.
std::string folder_text(const std::filesystem::path& folder);

}  // namespace morvik::git
