#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/erro.hpp"
#include "desktop/estado/missao_aberta.hpp"

// What a task's diff compares.
namespace morvik::missoes {

struct TaskDiffRefs {
  std::string base;                  // the task's own base commit, else the mission's
  std::string branch;                // the task's branch
  std::optional<std::string> tip{};  // where the branch stood when the clean-up deleted it

  bool operator==(const TaskDiffRefs&) const = default;
};

Resultado<TaskDiffRefs> task_diff_base(const estado::OpenMission& mission, std::uint32_t task);

}  // namespace morvik::missoes
