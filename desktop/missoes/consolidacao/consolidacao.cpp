/*
 * Prepares and launches the agent that consolidates a mission's approved tasks, and builds the
 * prompt for it. The launch registers the pane's role, checks whether the project's commands are
 * held back, picks model and effort, and then spawns the pane in the given worktree. The id
 * helpers derive stable keys from the mission number, so separate code reaches the same pane
 * without storing its id.
 */
#include "desktop/missoes/consolidacao/consolidacao.hpp"

#include <tuple>

#include "core/coordenacao/limpeza.hpp"
#include "core/maestro/task_prompts.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/config_maestro.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

namespace morvik::missoes {

// For mission 7 the three helpers give `consolidacao-7`, `missao-7-conflito` and `aceite-final:7`.
std::string consolidation_pane_id(std::int64_t mission) { return "consolidacao-" + std::to_string(mission); }

std::string conflict_pane_id(std::int64_t mission) { return "missao-" + std::to_string(mission) + "-conflito"; }

std::string final_acceptance_start_key(std::int64_t mission) { return "aceite-final:" + std::to_string(mission); }

// The project's own maestro choice wins; the global setting is read only when the project file is
// missing, unreadable or names none.
AgentKind consolidation_agent_kind(estado::AppState& st, const std::filesystem::path& project) {
  if (const auto config = workspace::load_project_json(project); config && config->maestro) return *config->maestro;
  return estado::read_global_maestro_agent(*st.store.lock()).agente;
}

Resultado<void> start_consolidation_agent(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                                          const std::filesystem::path& worktree, const std::filesystem::path& project,
                                          AgentKind agent) {
  const std::string pane = consolidation_pane_id(mission);
  st.pane_roles.lock()->insert_or_assign(pane, estado::ConsolidationPane{mission});
  // A held project stops the launch before anything is spawned: the page is asked about the
  // commands if it can be, and the reason becomes the error.
  if (auto held = paineis::repository_maestro_held(st, project, agent)) {
    if (callbacks.ask_project_commands) callbacks.ask_project_commands(st, project);
    return falha(std::move(*held));
  }
  paineis::PaneLaunchRequest request;
  request.folder = worktree;
  request.env = mission_agent_environment(st, mission, std::nullopt);
  request.agent = agent;
  const auto file = workspace::load_project_json(project);
  // The store lock lasts only for this statement, so it is free again before the pane is spawned.
  std::tie(request.model, request.effort) = estado::choose_maestro_model(
      *st.store.lock(), estado::read_project_maestro_config(project), agent, file ? file->maestro : std::nullopt);
  auto started = spawn_mission_pane(st, callbacks.emit_agent_state, pane, std::move(request));
  if (!started) return std::unexpected(started.error());
  return {};
}

std::string consolidation_prompt_for(const estado::OpenMission& mission) {
  std::vector<maestro::ApprovedTaskNote> notes;
  for (const std::uint32_t id : maestro::approved_task_ids(mission.mission)) {
    const maestro::Task* task = maestro::mission_task(mission.mission, id);
    if (task == nullptr) continue;
    // Title and summary have control characters cleaned out before they enter the prompt; a
    // missing branch or summary becomes an empty string.
    notes.push_back({.titulo = coordenacao::limpar_controles(task->plano.titulo),
                     .branch = task_branch_name(mission, id).value_or(""),
                     .resumo = coordenacao::limpar_controles(task->resumo.value_or(""))});
  }
  return maestro::build_consolidation_prompt(mission.pedido, notes, mission.aceite_final.value_or(""),
                                             mission.mission.recursos);
}

}  // namespace morvik::missoes
