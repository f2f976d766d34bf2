#pragma once
#include <vector>

#include "core/workspace/task_type.hpp"

namespace morvik::maestro {

using workspace::TipoTarefa;

// The five built-in types. Their names and descriptions are data, the same in
// both UI languages.
std::vector<TipoTarefa> default_task_types();

// The global types in their order, each replaced whole by the first project
// type of the same name, then the project's other types in their order.
std::vector<TipoTarefa> merge_task_types(const std::vector<TipoTarefa>& global, const std::vector<TipoTarefa>& project);

}  // namespace morvik::maestro
