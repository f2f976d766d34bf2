#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvik::pty {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// This process's environment, in its own order.
EnvPairs process_environment();

// The value of the first pair named exactly `name`, if any.
const std::string* find_env(const EnvPairs& pairs, std::string_view name);

// The environment a terminal's child starts with, built from ours in this
// order, a later setting of a name replacing an earlier one:
// - the markers of a running Claude Code session dropped (CLAUDECODE,
//   CLAUDE_CODE_ENTRYPOINT, its session id, ...), so an agent started from
//   inside one does not take itself for part of it; the user's CLAUDE_CODE_*
//   settings are kept;
// - PATH set to `search_path`;
// - the request's pairs, then the launch's pairs, in list order;
// - a UTF-8 locale: the first non-empty of LC_ALL, LC_CTYPE, LANG (request
//   first, then ours), or LANG when none is, set to en_US.UTF-8 unless it
//   already names UTF-8;
// - TERM=xterm-256color and COLORTERM=truecolor, whatever was asked.
EnvPairs child_environment(const EnvPairs& own, const std::string& search_path, const EnvPairs& request,
                           const EnvPairs& launch);

}  // namespace morvik::pty
