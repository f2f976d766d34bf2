#pragma once
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/erro.hpp"
#include "core/git/merge.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"

// Settling the merges the program makes or finds open: no conflict left
// behind, and none of the working files on a branch.
namespace morvik::missoes {

// The files the program and its agents write inside a worktree while working;
// they never reach a branch.
inline constexpr std::array<std::string_view, 5> INTERNAL_FILES = {kPreparoOk, kTarefaJson, kAceiteCodigo, kAceiteSaida,
                                                                   kConsolidacaoJson};

struct Concluded {
  std::string commit;

  bool operator==(const Concluded&) const = default;
};
struct Aborted {
  bool operator==(const Aborted&) const = default;
};
// No merge was open, or it stays open with conflicts for someone to resolve.
struct Unchanged {
  bool operator==(const Unchanged&) const = default;
};
using MergeFinish = std::variant<Concluded, Aborted, Unchanged>;

// After a concluded merge: when it brought working files in, they leave the
// index in a commit of their own, whose id is returned; else `commit`.
Resultado<std::string> untrack_internal_files(const std::filesystem::path& worktree, std::string_view commit);

// For a merge stopped on conflicts: the conflicted working files leave the
// index, and when nothing else is in conflict the merge is committed.
Resultado<git::MergeResult> conclude_open_merge(const std::filesystem::path& worktree);

// What to do with a merge found open. With `abort` on, the merge is undone
// only when nothing of the conflict was touched: every one of `recorded`
// (or, without them, of the remaining conflicts) is still unmerged and still
// holds a marker. A half-done resolution is never thrown away.
Resultado<MergeFinish> finish_interrupted_merge(const std::filesystem::path& worktree, bool abort,
                                                const std::optional<std::vector<std::string>>& recorded);

// Concludes a merge once nothing is left in conflict; also accepts a merge the
// agent committed itself, when `merged_branch` is already in HEAD.
Resultado<std::string> continue_conflicted_merge(const std::filesystem::path& worktree, std::string_view merged_branch);

}  // namespace morvik::missoes
