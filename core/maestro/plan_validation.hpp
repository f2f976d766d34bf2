#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"
#include "core/maestro/mission.hpp"
#include "core/maestro/task_types.hpp"

namespace morvik::maestro {

struct ValidatedPlan {
  std::vector<PlannedTask> tarefas{};
  std::string aceite_final{};  // trimmed, never empty
  std::vector<Recurso> recursos{};

  bool operator==(const ValidatedPlan&) const = default;
};

// The plan is taken whole or not at all: the first fault, in a fixed check
// order, comes back as one text in the UI language saying what to fix.
Resultado<ValidatedPlan> validate_plan(std::string_view text, const std::vector<std::string>& request_attachments,
                                       const std::vector<TipoTarefa>& tipos);

// Ids from 1 and unique, titles present, dependencies existing and acyclic.
Resultado<void> check_plan_graph(const std::vector<PlannedTask>& tarefas);

// Resource names well formed and unique, limits from 1, and every resource a
// task names declared.
Resultado<void> validate_plan_resources(const std::vector<Recurso>& recursos, const std::vector<PlannedTask>& tarefas);

// Resolves each task's attachments to the request's own paths (by exact path,
// or by file name for an entry without "/"), dropping repeats. On failure the
// tasks before the failing one may already be rewritten.
Resultado<void> check_task_attachments(std::vector<PlannedTask>& tarefas,
                                       const std::vector<std::string>& request_attachments);

}  // namespace morvik::maestro
