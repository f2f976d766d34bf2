/*
 * Answers whether a user's event may be sent to a mission, as a refusal text or none.
 * check_mission_event visits the event and overload resolution picks the check for its type; types
 * without a check of their own land in the template, which accepts them. The checks read the
 * mission through const references and keep no state between calls.
 */
#include "core/maestro/admission.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"

namespace morvik::maestro {
namespace {

using Refusal = std::optional<std::string>;

// Asks for confirmation just when a task in review has a failed or interrupted verification. force
// skips the question, and an unknown task or one in another state also gives none here, so none
// does not prove that the approval will have an effect.
Refusal check(const Mission& mission, const ev::approve& event) {
  const Task* task = mission_task(mission, event.tarefa);
  if (event.force || task == nullptr || task->estado != TaskState::em_revisao) return std::nullopt;
  if (task->aceite_resultado == AceiteResultado::falhou || task->aceite_resultado == AceiteResultado::interrompido) {
    return std::string(tr(kConfirmarAprovacao));
  }
  return std::nullopt;
}

Refusal check(const Mission& mission, const ev::request_changes& event) {
  const Task* task = mission_task(mission, event.tarefa);
  if (task != nullptr && task->estado == TaskState::aprovada) {
    return tr("desfaça a aprovação antes de pedir ajuste", "undo approval before requesting changes");
  }
  return std::nullopt;
}

Refusal check(const Mission& mission, const ev::discard& event) {
  const Task* task = mission_task(mission, event.tarefa);
  if (event.force || task == nullptr) return std::nullopt;
  // Dependents matter just for the states listed; for the others the answer is none, with no
  // question asked even if dependents exist.
  switch (task->estado) {
    case TaskState::bloqueada:
    case TaskState::falhou:
    case TaskState::preparo_falhou:
    case TaskState::conflito_nas_dependencias:
    case TaskState::em_revisao: break;
    default: return std::nullopt;
  }
  const std::vector<std::uint32_t> dependents = task_dependents(mission, event.tarefa);
  if (dependents.empty()) return std::nullopt;
  return fmt::format(fmt::runtime(tr(kDescartarDependentes)), join_ids(dependents));
}

Refusal check(const Mission& mission, const ev::consolidate&) {
  if (mission.estado != MissionState::executando) return std::nullopt;
  std::vector<std::uint32_t> remaining;
  bool any_approved = false;
  for (const Task* task : tasks_by_ordem(mission)) {
    if (task->estado == TaskState::aprovada) any_approved = true;
    if (task->estado != TaskState::aprovada && task->estado != TaskState::descartada) remaining.push_back(task->id());
  }
  // Tested before any_approved, so a mission with nothing approved but tasks still open gets the
  // list of those tasks. The second refusal is reached only when every task is discarded or there
  // are none.
  if (!remaining.empty()) {
    return fmt::format(fmt::runtime(tr("aprove ou descarte todas as tarefas antes de consolidar (falta: {})",
                                       "approve or discard every task before consolidating (remaining: {})")),
                       join_ids(remaining));
  }
  if (!any_approved) return tr("nenhuma tarefa aprovada para consolidar", "no approved tasks to consolidate");
  return std::nullopt;
}

Refusal check(const Mission& mission, const ev::adjust_consolidation&) {
  const bool settled = mission.estado == MissionState::consolidada ||
                       mission.estado == MissionState::consolidacao_incompleta;
  // Once settled, a missing record counts the same as one marked sem_agente. In other mission
  // states the event passes without a look at the record.
  if (settled && (!mission.consolidacao || mission.consolidacao->sem_agente)) {
    return tr("a consolidação não tem agente aberto para ajustar", "consolidation has no open agent to make changes");
  }
  return std::nullopt;
}

// A plain overload wins over this template on an equal match. A new event type therefore compiles
// and is accepted until a check is written for it.
template <typename Event>
Refusal check(const Mission&, const Event&) {
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_mission_event(const Mission& mission, const MissionEvent& event) {
  return std::visit([&](const auto& e) { return check(mission, e); }, event);
}

}  // namespace morvik::maestro
