/*
 * Ties the planning rules, which work on a locked mission, to panes, terminals and the UI. A
 * launch registers the pane's role before spawning the agent, and the exit handler later uses that
 * role to find the mission from a pane name. The watch pass, the failure path and the exit path
 * share one pattern: take the missions lock, then the store lock, change and save the mission,
 * copy out a view, and release both before touching panes or running callbacks.
 */
#include "desktop/missoes/plano/painel_maestro.hpp"

#include <optional>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/arquivos_do_painel.hpp"
#include "desktop/estado/config_maestro.hpp"
#include "desktop/missoes/dados/paineis_da_missao.hpp"
#include "desktop/missoes/dados/visao.hpp"
#include "desktop/missoes/plano/planejamento.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/paineis/entrada.hpp"
#include "desktop/paineis/lancamento.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

namespace morvik::missoes {

Resultado<void> launch_maestro(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                               const std::string& pane, const std::filesystem::path& project, AgentKind agente) {
  // When the repository is held back, the launch ends here, before any role or terminal exists;
  // the callback, if one is set, asks the user about the project's commands.
  if (auto held = paineis::repository_maestro_held(st, project, agente)) {
    if (const auto callbacks = mission_callbacks(h); callbacks.ask_project_commands) {
      callbacks.ask_project_commands(st, project);
    }
    return falha(std::move(*held));
  }
  // on_maestro_pane_exit finds the mission through this entry, so it must exist before the
  // terminal can start and end. A relaunch in the same pane overwrites the old role.
  st.pane_roles.lock()->insert_or_assign(pane, estado::MaestroPane{mission});
  const auto config = estado::read_project_maestro_config(project);
  const auto project_file = workspace::load_project_json(project);
  const std::optional<AgentKind> project_maestro = project_file ? project_file->maestro : std::nullopt;
  paineis::PaneLaunchRequest request;
  {
    // The store lock covers just the choice of model and effort and is dropped before the spawn.
    auto store = st.store.lock();
    std::tie(request.model, request.effort) = estado::choose_maestro_model(*store, config, agente, project_maestro);
  }
  request.folder = project;
  request.agent = agente;
  request.immediate_start = true;
  auto spawned = spawn_mission_pane(st, mission_callbacks(h).emit_agent_state, pane, std::move(request));
  if (!spawned) return std::unexpected(spawned.error());
  return {};
}

std::string record_maestro_failure(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                   const std::string& text) {
  std::optional<MissionView> view;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    // The mission may have been closed while the launch was failing; the caller still gets its
    // text back.
    if (found == missions->missions.end()) return text;
    auto store = st.store.lock();
    if (!record_mission_error(*store, found->second, text)) return text;
    view = mission_view(found->second);
  }
  mark_panes(st, *view);
  mission_callbacks(h).mission_changed(*view);
  return text;
}

void watch_plans_tick(estado::AppState& st, const MissionHandle& h) {
  std::vector<std::string> to_close;
  std::vector<std::pair<std::string, std::string>> to_type;
  std::vector<MissionView> to_announce;
  {
    auto missions = st.open_missions.lock();
    auto store = st.store.lock();
    const auto now = st.clock.steady_now();
    for (auto& [id, open] : missions->missions) {
      // The pane is copied first because the reload may clear it; comparing before and after shows
      // that the plan's judging dropped the maestro.
      const auto pane = open.painel_maestro;
      const auto reload = reload_plan_file(*store, open, now);
      if (std::holds_alternative<plan_reload::Unchanged>(reload)) continue;
      if (!open.painel_maestro && pane) to_close.push_back(*pane);
      // Feedback needs a maestro to read it: without a pane nothing is typed, but the mission is
      // still announced.
      if (const auto* feedback = std::get_if<plan_reload::Feedback>(&reload); feedback && open.painel_maestro) {
        to_type.emplace_back(*open.painel_maestro, feedback->text);
      }
      to_announce.push_back(mission_view(open));
    }
  }
  // Both locks are released by now, so closing panes, typing and callbacks work from the collected
  // copies.
  const auto callbacks = mission_callbacks(h);
  for (const auto& pane : to_close) {
    close_mission_pane(st, callbacks.emit_agent_state, pane, estado::project_path_of_pane(st, pane));
  }
  for (const auto& [pane, text] : to_type) paineis::type_prompt_in_pane(st, pane, text);
  for (auto& view : to_announce) {
    mark_panes(st, view);
    callbacks.mission_changed(view);
  }
}

void on_maestro_pane_exit(const MissionHandle& h, estado::AppState& st, const std::string& pane) {
  std::int64_t mission = 0;
  {
    auto roles = st.pane_roles.lock();
    const auto found = roles->find(pane);
    if (found == roles->end()) return;
    const auto* maestro = std::get_if<estado::MaestroPane>(&found->second);
    if (maestro == nullptr) return;
    mission = maestro->mission;
  }
  // A terminal living under this name means the pane is in use, for example after a relaunch, so
  // the mission keeps its maestro.
  if (st.pty.terminal_exists(pane)) return;
  MissionView view;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return;
    auto store = st.store.lock();
    const auto changed = maestro_exited_without_plan(*store, found->second, pane);
    // Both a failed save and a pane that was not this mission's planning maestro end here, leaving
    // the role registered and announcing nothing.
    if (!changed || !*changed) return;
    view = mission_view(found->second);
  }
  mark_panes(st, view);
  st.pane_roles.lock()->erase(pane);
  mission_callbacks(h).mission_changed(view);
}

}  // namespace morvik::missoes
