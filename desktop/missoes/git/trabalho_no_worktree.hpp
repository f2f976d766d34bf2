#pragma once
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/pasta_guardada.hpp"
#include "desktop/missoes/git/status_git.hpp"

// Which of a task worktree's changes are someone's work: what the leftover
// commit takes and what keeps a worktree from the clean-up.
namespace morvik::missoes {

// The worktree's changes in git's order, as "status --porcelain -z
// --untracked-files=all" lists them (files git ignores never show), but
// those at or inside `own` and the untracked files the last acceptance run
// wrote. The task's leftovers are committed before its acceptance runs, so
// what is untracked then came later; an untracked file last written between
// the run's start mark and its end is taken for the run's (a cache, compiled
// files). One written before the run started or after it ended, or any
// change to a tracked file, is someone's work. A rerun that left a cache
// untouched keeps it older than its own start: it then counts as work.
Resultado<std::vector<StatusEntry>> work_entries(const PastaGuardada& worktree, const std::vector<std::string>& own);

}  // namespace morvik::missoes
