/*
 * Closes a mission's tab on a copy: it cancels a mission still under way, gathers the pane ids,
 * clears the tab flag, saves, and only then replaces the held mission. Closing the panes is left
 * to the caller, who gets their ids only after a successful save.
 */
#include "desktop/missoes/dados/fechamento.hpp"

#include "core/maestro/mission_rules.hpp"
#include "desktop/missoes/consolidacao/consolidacao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;

// Conflict states are left out on purpose of the rule: such a mission keeps its state when its tab
// closes and adds its conflict shell instead.
bool under_way(MissionState state) {
  return state == MissionState::planejando || state == MissionState::plano_pronto ||
         state == MissionState::executando || state == MissionState::consolidando;
}

}  // namespace

Resultado<std::vector<std::string>> close_mission(store::Store& store, estado::OpenMission& held) {
  estado::OpenMission copy = held;
  std::vector<std::string> panes;
  if (under_way(copy.mission.estado)) {
    if (copy.painel_maestro) panes.push_back(*copy.painel_maestro);
    // The caller closes the panes itself, so the cancel's effects are dropped.
    (void)maestro::run_mission_event(copy.mission, maestro::ev::cancel{});
    // The cancel leaves the runtimes' pane ids readable here; a task with no runtime or no pane
    // adds nothing.
    for (const auto* task : maestro::tasks_by_ordem(copy.mission)) {
      const auto runtime = copy.tarefas_vivas.find(task->id());
      if (runtime != copy.tarefas_vivas.end() && runtime->second.painel) panes.push_back(*runtime->second.painel);
    }
  }
  if (copy.mission.estado == MissionState::conflito_final || copy.mission.estado == MissionState::conflito_integracao) {
    panes.push_back(conflict_pane_id(copy.mission.id));
  }
  // Tested in any state, so a concluded mission that had a consolidation still returns that pane.
  if (copy.mission.consolidacao) panes.push_back(consolidation_pane_id(copy.mission.id));
  copy.aba_aberta = false;
  if (auto saved = save_mission(copy, store); !saved) return std::unexpected(saved.error());
  held = std::move(copy);
  return panes;
}

}  // namespace morvik::missoes
