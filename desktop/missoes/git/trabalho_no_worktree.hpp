#pragma once
#include <filesystem>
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
// those at or inside `own` and the untracked files any of the task's
// acceptance runs wrote. The task's leftovers are committed before its
// acceptance runs, so what is untracked then came later; an untracked file
// last written between a run's start mark and its end is taken for that run's
// (a cache, compiled files), also when a later run left it untouched (a module
// unchanged since). One written outside every run, or any change to a tracked
// file, is someone's work.
// A run whose start is kept with no end was under way or killed before it
// could mark it; its span runs until an end is marked.
Resultado<std::vector<StatusEntry>> work_entries(const PastaGuardada& worktree, const std::vector<std::string>& own);

// Marks the end, now, of every acceptance run in the worktree that ended
// without marking it (killed at once): taken as ended, it writes nothing more,
// and what is written from here on is someone's work. A failure is logged.
void close_cut_off_runs(const std::filesystem::path& worktree);

}  // namespace morvik::missoes
