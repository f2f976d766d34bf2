#pragma once
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik::maestro {

// Stored as their texts; the declaration order is the stored order.
enum class MissionState {
  planejando,
  plano_pronto,
  executando,
  concluida,
  cancelada,
  consolidando,
  conflito_integracao,
  consolidada,
  consolidacao_incompleta,
  voltando,
  levando,
  conflito_final,
  limpando,
};
inline constexpr int kMissionStateCount = 13;

enum class TaskState {
  aguardando,
  na_fila,
  preparando,
  trabalhando,
  esperando_voce,
  pronta,
  bloqueada,
  falhou,
  preparo_falhou,
  conflito_nas_dependencias,
  testando,
  em_revisao,
  aprovada,
  descartada,
  integrada,
  pausada_por_uso,
};
inline constexpr int kTaskStateCount = 16;

std::string_view mission_state_text(MissionState state);
std::string_view task_state_text(TaskState state);

// Also reads "integrando" and "integrada", the texts of an earlier version.
Resultado<MissionState> parse_mission_state(std::string_view text);
Resultado<TaskState> parse_task_state(std::string_view text);

// Tasks whose agent counts against the parallel and resource limits.
bool is_running(TaskState state);
// Tasks whose dependents may start (descartada never counts).
bool is_dependency_done(TaskState state);
// Tasks that have an agent or an acceptance run open in their pane.
bool has_open_agent(TaskState state);

}  // namespace morvik::maestro
