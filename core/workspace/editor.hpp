#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::workspace {

// An existing path found in a terminal's text, with the line and column the
// text named (a column only together with a line, both at least 1).
struct PathLink {
  std::filesystem::path path;
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> col;
  bool dir = false;

  bool operator==(const PathLink&) const = default;
};

struct LineCol {
  std::string_view path;  // a prefix of the text
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> col;
};

// "src/a.cpp:12:5" gives "src/a.cpp", 12 and 5; "a.cpp:12" gives line 12.
// A part that is not a number from 1 to 4294967295 is no line or column and
// stays in the path: "a.cpp:0" and "a.cpp:12:" are whole paths.
LineCol split_line_col(std::string_view text);

// Resolves a path as an agent printed it: blanks trimmed, a line and column
// split off, "~/" taken from the home folder (other "~" forms give nothing),
// a relative path joined to the base folder, "." and ".." folded lexically.
// Nothing when the result does not exist.
std::optional<PathLink> resolve_path_candidate(std::string_view text, const std::filesystem::path& base,
                                               const std::optional<std::filesystem::path>& home);

// A ready command line for VS Code's launcher.
struct VsCodeCommand {
  std::filesystem::path program;  // the launcher, or the bare "code" when none was found
  std::vector<std::string> args;

  bool operator==(const VsCodeCommand&) const = default;
};

// "code" in each folder of the PATH value, in order, then the system-wide
// installation's /usr/share/code/bin/code; a repeated candidate once.
std::vector<std::filesystem::path> vscode_launcher_candidates(const std::optional<std::string>& path);

// The candidates of the user's current search path (ours, then what the
// login shell's adds), so an editor installed after the start is found.
std::vector<std::filesystem::path> find_vscode_launcher();

// The first candidate that is a file (links followed; a folder does not count).
std::optional<std::filesystem::path> first_existing_file(const std::vector<std::filesystem::path>& candidates);

// The path alone as the argument.
VsCodeCommand vscode_open_command(const std::filesystem::path& path,
                                  const std::optional<std::filesystem::path>& launcher);

// A folder opens in a new window ("--new-window <folder>"); a file goes to its
// line and column ("-g <file>:<line>:<col>").
VsCodeCommand vscode_args(const PathLink& link, const std::optional<std::filesystem::path>& launcher);

// Runs the launcher and waits for it. Without a launcher nothing runs and the
// error says VS Code was not found; a launcher that exits with a non-zero code
// gives "não foi possível abrir o VS Code: <its stderr>".
Resultado<void> run_vscode(const VsCodeCommand& command, bool launcher_found);

Resultado<void> open_folder_in_vscode(const std::filesystem::path& folder);
Resultado<void> open_path_in_vscode(const PathLink& link);

}  // namespace morvik::workspace
