#include "desktop/missoes/comandos/comandos_planejamento.hpp"

#include <tuple>
#include <utility>

#include "core/base/idioma.hpp"
#include "core/base/uuid.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/arquivos_do_painel.hpp"
#include "desktop/estado/config_maestro.hpp"
#include "desktop/missoes/comandos/comando_de_visao.hpp"
#include "desktop/missoes/dados/paineis_da_missao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/dados/visao.hpp"
#include "desktop/missoes/plano/planejamento.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/paineis/entrada.hpp"
#include "desktop/paineis/lancamento.hpp"

namespace morvik::missoes {
namespace {

void close_pane(estado::AppState& st, const MissionCallbacks& callbacks, const std::string& pane) {
  close_mission_pane(st, callbacks.emit_agent_state, pane, estado::project_path_of_pane(st, pane));
}

}  // namespace

Resultado<MissionView> mission_new(estado::AppState& st, const MissionHandle& h, std::int64_t project_id) {
  store::ProjectRef project;
  {
    auto ws = st.workspace.lock();
    const auto* open = estado::find_open_project(*ws, project_id);
    if (open == nullptr) return falha(std::string(tr("projeto não está aberto", "project is not open")));
    project = {.id = open->id, .name = open->name, .path = open->path};
  }
  MissionView view;
  {
    auto missions = st.open_missions.lock();
    Resultado<OpenMission> created = [&] {
      auto store = st.store.lock();
      return reload_created_mission(*store, project);
    }();
    if (!created) return std::unexpected(created.error());
    view = mission_view(*created);
    const auto id = created->mission.id;
    missions->missions.insert_or_assign(id, std::move(*created));
  }
  mission_callbacks(h).mission_changed(view);
  return view;
}

Resultado<MissionView> mission_plan(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                    const std::string& pedido, AgentKind agente,
                                    const std::optional<std::vector<std::string>>& anexos) {
  const std::string pane = "maestro-" + std::to_string(mission) + "-" + uuid_v4();
  std::optional<std::string> earlier;
  std::string prompt;
  std::filesystem::path project;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    earlier = found->second.painel_maestro;
    auto store = st.store.lock();
    auto planned = create_mission_plan(*store, found->second, pedido, anexos, agente, pane);
    if (!planned) return std::unexpected(planned.error());
    prompt = std::move(*planned);
    project = found->second.project_path;
  }
  const auto callbacks = mission_callbacks(h);
  if (earlier) close_pane(st, callbacks, *earlier);
  if (auto launched = launch_maestro(st, h, mission, pane, project, agente); !launched) {
    return falha(record_maestro_failure(st, h, mission, launched.error().texto));
  }
  bool still_ours = false;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    still_ours = found != missions->missions.end() && found->second.painel_maestro == pane;
  }
  if (!still_ours) {
    // The mission was closed, or the new agent ended at once: the pane goes
    // and the prompt is dropped.
    close_pane(st, callbacks, pane);
    return view_or_not_open(st, mission);
  }
  paineis::type_prompt_in_pane(st, pane, prompt);
  auto view = view_or_not_open(st, mission);
  if (view) callbacks.mission_changed(*view);
  return view;
}

Resultado<MissionView> mission_replan(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                      const std::string& comentario) {
  std::string pane;
  std::string prompt;
  std::filesystem::path project;
  AgentKind agente = AgentKind::claude;
  MissionView view;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    auto& open = found->second;
    auto store = st.store.lock();
    if (!open.painel_maestro) return falha(std::string(tr("a missão não tem maestro", "the mission has no maestro")));
    pane = *open.painel_maestro;
    auto replanned = replan_mission(*store, open, comentario);
    if (!replanned) return std::unexpected(replanned.error());
    prompt = std::move(*replanned);
    project = open.project_path;
    agente = open.agente_maestro;
    view = mission_view(open);
  }
  mark_panes(st, view);
  if (auto launched = launch_maestro(st, h, mission, pane, project, agente); !launched) {
    return falha(record_maestro_failure(st, h, mission, launched.error().texto));
  }
  paineis::type_prompt_in_pane(st, pane, prompt);
  mission_callbacks(h).mission_changed(view);
  return view;
}

Resultado<void> launch_maestro(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                               const std::string& pane, const std::filesystem::path& project, AgentKind agente) {
  st.pane_roles.lock()->insert_or_assign(pane, estado::MaestroPane{mission});
  const auto config = estado::read_project_maestro_config(project);
  const auto project_file = workspace::load_project_json(project);
  const std::optional<AgentKind> project_maestro = project_file ? project_file->maestro : std::nullopt;
  paineis::PaneLaunchRequest request;
  {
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
      const auto pane = open.painel_maestro;
      const auto reload = reload_plan_file(*store, open, now);
      if (std::holds_alternative<plan_reload::Unchanged>(reload)) continue;
      if (!open.painel_maestro && pane) to_close.push_back(*pane);
      if (const auto* feedback = std::get_if<plan_reload::Feedback>(&reload); feedback && open.painel_maestro) {
        to_type.emplace_back(*open.painel_maestro, feedback->text);
      }
      to_announce.push_back(mission_view(open));
    }
  }
  const auto callbacks = mission_callbacks(h);
  for (const auto& pane : to_close) close_pane(st, callbacks, pane);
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
  if (st.pty.terminal_exists(pane)) return;
  MissionView view;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return;
    auto store = st.store.lock();
    const auto changed = maestro_exited_without_plan(*store, found->second, pane);
    if (!changed || !*changed) return;
    view = mission_view(found->second);
  }
  mark_panes(st, view);
  st.pane_roles.lock()->erase(pane);
  mission_callbacks(h).mission_changed(view);
}

void registrar_comandos_de_planejamento(comandos::Comandos& c) {
  using comandos::arg;
  add_view_command(c, "mission_new", &mission_new, arg<std::int64_t>("projectId"));
  add_view_command(c, "mission_plan", &mission_plan, arg<std::int64_t>("id"), arg<std::string>("pedido"),
                   arg<AgentKind>("agente"), arg<std::optional<std::vector<std::string>>>("anexos"));
  add_view_command(c, "mission_replan", &mission_replan, arg<std::int64_t>("id"), arg<std::string>("comentario"));
  c.add(
      "missions", [](estado::AppState& st) { return missions(st); }, comandos::estado<estado::AppState>());
}

}  // namespace morvik::missoes
