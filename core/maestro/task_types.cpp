/*
 * Supplies the built-in task types and lays a project's types over the global ones. The merge
 * makes two passes that both compare names with task_type_name_matches: the first keeps the global
 * order, the second adds the project types that match no global one.
 */
#include "core/maestro/task_types.hpp"

#include <algorithm>

namespace morvik::maestro {

using workspace::AgentKind;
using workspace::Esforco;
using workspace::task_type_name_matches;

std::vector<TipoTarefa> default_task_types() {
  return {
      {"Arquitetura", "decisões de estrutura, contratos entre módulos, modelagem", AgentKind::claude, "opus",
       Esforco::low},
      {"Alta complexidade", "lógica difícil, concorrência, integrações", AgentKind::codex, "gpt-6-sol", Esforco::low},
      {"Média", "funcionalidade comum com testes", AgentKind::claude, "sonnet", std::nullopt},
      {"Básica", "ajustes pequenos, textos, configuração", AgentKind::codex, "gpt-6-luna", Esforco::low},
      {"Testes E2E", "testes de ponta a ponta e verificação no navegador", AgentKind::claude, "sonnet", std::nullopt},
  };
}

std::vector<TipoTarefa> merge_task_types(const std::vector<TipoTarefa>& global,
                                         const std::vector<TipoTarefa>& project) {
  std::vector<TipoTarefa> merged;
  merged.reserve(global.size() + project.size());
  for (const TipoTarefa& tipo : global) {
    // The search stops at the first match, so of two project types with one global name the
    // earlier wins.
    auto override = std::find_if(project.begin(), project.end(),
                                 [&](const TipoTarefa& p) { return task_type_name_matches(tipo, p.nome); });
    merged.push_back(override != project.end() ? *override : tipo);
  }
  for (const TipoTarefa& tipo : project) {
    // Compares with the global list, so a later duplicate of a replaced name is dropped here
    // instead of being appended.
    const bool replaces = std::any_of(global.begin(), global.end(),
                                      [&](const TipoTarefa& g) { return task_type_name_matches(g, tipo.nome); });
    if (!replaces) merged.push_back(tipo);
  }
  return merged;
}

}  // namespace morvik::maestro
