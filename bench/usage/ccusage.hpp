#pragma once
// ccusage, the fastest other reader of Claude Code's logs, run on the same
// tree as the ledger's first pass: its time, its peak memory and its totals by
// day, so the two can be compared in one run.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/usage/relatorio.hpp"

namespace morvik::bench {

struct CcusageRun {
  double seconds = 0;
  long peak_kib = 0;
  // Tokens by day ("YYYY-MM-DD"), as ccusage's JSON report gives them.
  std::map<std::string, usage::TokensUso> days;
};

// The pinned program (scripts/deps/ccusage.sh), or nothing when it is not installed.
std::optional<std::filesystem::path> ccusage_program();

// Runs `program claude daily --json --offline -z <zone>` on the logs under
// `claude_config` (the folder holding `projects`), its output kept in
// `output`; nothing when it fails or its report cannot be read.
std::optional<CcusageRun> run_ccusage(const std::filesystem::path& program, const std::filesystem::path& claude_config,
                                      const std::string& zone, const std::filesystem::path& output);

}  // namespace morvik::bench
