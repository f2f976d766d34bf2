#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvik::plataforma {

// A program with its arguments, each passed as one argument.
struct ShellCommand {
  std::string program;
  std::vector<std::string> args;

  bool operator==(const ShellCommand&) const = default;
};

// What a terminal or a probe starts: the program, its arguments and the
// variables added to the child's environment, in order.
struct LaunchSpec {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;

  bool operator==(const LaunchSpec&) const = default;
};

// A found program and its arguments, passed as they are: programs are exec'd
// directly, so no argument is ever re-read by a shell.
LaunchSpec launch_spec(const std::filesystem::path& program, std::vector<std::string> args);

// A script run by bash: "bash --noprofile --norc -c <script>". Words a caller
// appends become $0, $1, ... of the script, never part of its text.
ShellCommand bash_command(std::string script);

// The text as one POSIX shell word: in single quotes, each "'" written as '\''.
std::string shell_quote(std::string_view text);

// The user's own shell: $SHELL, else the one the password database names,
// else /bin/sh.
// Thread: any.
std::string user_shell();

// The shell of a plain terminal: "pwsh -NoLogo" when pwsh is on PATH (checked
// once per process), else $SHELL, else the user's login shell, else /bin/sh.
ShellCommand default_shell();

}  // namespace morvik::plataforma
