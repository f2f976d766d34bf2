#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/dados/registros.hpp"
#include "desktop/missoes/motor/motor.hpp"

// The user's actions on a running mission's tasks: review verdicts, another
// acceptance run, changes asked of the agent, a retry, a task declared done
// by hand, a usage pause overridden, and a notice to every task. Each answers
// the mission's view after its effects ran, or an error text in the UI's
// language.
namespace morvik::missoes {

Resultado<MissionView> task_approve(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                    std::uint32_t task, bool force);
Resultado<MissionView> task_discard(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                    std::uint32_t task, bool force);
Resultado<MissionView> task_unapprove(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                      std::uint32_t task);
Resultado<MissionView> task_run_acceptance(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                           std::uint32_t task);
Resultado<MissionView> task_request_changes(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                            std::uint32_t task, const std::string& comentario);
Resultado<MissionView> task_retry(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                  std::uint32_t task, std::optional<AgentKind> agente);
Resultado<MissionView> task_mark_ready(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                       std::uint32_t task);
Resultado<MissionView> mission_seguir_uso(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                          std::uint32_t task);
Resultado<MissionView> mission_trocar_agente(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                             std::uint32_t task, AgentKind agente);
Resultado<MissionView> mission_avisar(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                      const std::string& texto);

void registrar_comandos_de_tarefas(comandos::Comandos& comandos);

}  // namespace morvik::missoes
