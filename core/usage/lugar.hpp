#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/store/mission_rows.hpp"
#include "core/store/project_rows.hpp"

namespace morvik::usage {

// Where a working folder sits: a task's folder (all three), a project's
// folder (project only) or outside every project (none).
struct LugarPasta {
  std::optional<std::int64_t> projeto;
  std::optional<std::int64_t> missao;
  std::optional<std::uint32_t> tarefa;

  bool operator==(const LugarPasta&) const = default;
};

// Places `pasta` by text, byte for byte, "/" the only separator and trailing
// "/" ignored: the first task worktree that equals or contains it; else a
// project's "<path>/.morvik/worktrees/<mission>/<task>" (or ".zandoreth")
// area, the longest project path winning; else the longest project folder that
// equals or contains it (the earlier among equals). Reads nothing, never fails.
LugarPasta projeto_do_diretorio(std::string_view pasta, const std::vector<store::TaskWorktreeRow>& worktrees,
                                const std::vector<store::ProjectRef>& projetos);

}  // namespace morvik::usage
