#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"

// Removing a finished or cancelled mission's worktrees, branches and folders.
namespace morvik::missoes {

struct Mantido {
  std::string caminho;
  std::string motivo;

  bool operator==(const Mantido&) const = default;
};

struct Limpeza {
  std::vector<std::string> removidos{};
  std::vector<Mantido> mantidos{};
  std::vector<std::string> branches_apagados{};

  bool operator==(const Limpeza&) const = default;
};

// Where the tip of a deleted mission branch that no other branch holds is kept.
std::string kept_tip_ref(std::int64_t mission, std::string_view branch);

// Removes the mission's worktrees (except those holding uncommitted work, and
// their branches), its branches and its folders under ".morvik". Changes
// under ".morvik/" and in the task's excluded paths are not work. The base
// branch is never deleted, and no commit becomes unreachable: a deleted
// branch's tip that no other branch contains stays under `kept_tip_ref`.
// Stops at the first failure; what was removed stays removed.
Resultado<Limpeza> cleanup_mission(const std::filesystem::path& project, std::int64_t mission,
                                   const std::optional<std::string>& base_branch);

}  // namespace morvik::missoes
