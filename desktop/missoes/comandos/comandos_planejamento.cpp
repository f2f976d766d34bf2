/*
 * Creates missions and sets their maestro to work, first on a request and later on a comment about
 * the plan. Each command changes the mission under the `open_missions` lock, copies out what it
 * needs, and only then, with the locks released, launches the agent and types the prompt in its
 * pane. Where both locks are held, `open_missions` is taken before `store`. Since the mission can
 * change during a launch, `mission_plan` compares pane ids afterwards to see whether the mission
 * is still its own.
 */
#include "desktop/missoes/comandos/comandos_planejamento.hpp"

#include <utility>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/utf8.hpp"
#include "core/base/uuid.hpp"
#include "desktop/estado/arquivos_do_painel.hpp"
#include "desktop/missoes/comandos/comando_de_visao.hpp"
#include "desktop/missoes/dados/paineis_da_missao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/dados/visao.hpp"
#include "desktop/missoes/plano/painel_maestro.hpp"
#include "desktop/missoes/plano/planejamento.hpp"
#include "desktop/paineis/entrada.hpp"

namespace morvik::missoes {
namespace {

void close_pane(estado::AppState& st, const MissionCallbacks& callbacks, const std::string& pane) {
  close_mission_pane(st, callbacks.emit_agent_state, pane, estado::project_path_of_pane(st, pane));
}

// A plan that failed on the project's way (its repository, git, the files
// it moves) is the mission's error, shown whole on it, and the mission stays
// ready to be planned again. A request the mission cannot take (blank, or
// past planning) is answered alone. A maestro that still runs stays.
void record_plan_failure(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                         const std::string& pedido, const std::string& text) {
  if (trim_unicode_whitespace(pedido).empty()) return;
  std::optional<MissionView> view;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    // The locks were released after the plan failed, so the mission is looked up again: it may
    // have been closed or have left planning since.
    if (found == missions->missions.end() || found->second.mission.estado != maestro::MissionState::planejando) return;
    found->second.erro = text;
    auto store = st.store.lock();
    // A failed save is only logged; the error text is already in memory and still reaches the page
    // below.
    if (auto saved = save_mission(found->second, *store); !saved) {
      log::warn(kLogTarget, "missão {} não gravada: {}", mission, saved.error().texto);
    }
    // The view is a copy made under the lock, so the panes and the page can be told after it is
    // released.
    view = mission_view(found->second);
  }
  mark_panes(st, *view);
  callbacks.mission_changed(*view);
}

}  // namespace

Resultado<MissionView> mission_new(estado::AppState& st, const MissionHandle& h, std::int64_t project_id) {
  store::ProjectRef project;
  {
    auto ws = st.workspace.lock();
    // `open` points into the workspace and is good only under its lock, so the fields are copied
    // into `project`.
    const auto* open = estado::find_open_project(*ws, project_id);
    if (open == nullptr) return falha(std::string(tr("projeto não está aberto", "project is not open")));
    project = {.id = open->id, .name = open->name, .path = open->path};
  }
  MissionView view;
  {
    // Held from the creation until the mission is in the map, while the store is locked only for
    // the creation itself.
    auto missions = st.open_missions.lock();
    Resultado<OpenMission> created = [&] {
      auto store = st.store.lock();
      return reload_created_mission(*store, project);
    }();
    if (!created) return std::unexpected(created.error());
    view = mission_view(*created);
    // View and id are taken before `created` is moved into the map.
    const auto id = created->mission.id;
    missions->missions.insert_or_assign(id, std::move(*created));
  }
  mission_callbacks(h).mission_changed(view);
  return view;
}

Resultado<MissionView> mission_plan(estado::AppState& st, const MissionHandle& h, std::int64_t mission,
                                    const std::string& pedido, AgentKind agente,
                                    const std::optional<std::vector<std::string>>& anexos) {
  // Every attempt gets a pane id of its own, such as `maestro-7-` and a uuid for mission 7, so two
  // attempts on one mission can be told apart.
  const std::string pane = "maestro-" + std::to_string(mission) + "-" + uuid_v4();
  std::optional<std::string> earlier;
  std::string prompt;
  std::filesystem::path project;
  const auto callbacks = mission_callbacks(h);
  Resultado<std::string> planned = std::string();
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    // Read before the plan is made, as the mission's `painel_maestro` is expected to be the new
    // pane afterwards.
    earlier = found->second.painel_maestro;
    project = found->second.project_path;
    auto store = st.store.lock();
    planned = create_mission_plan(*store, found->second, pedido, anexos, agente, pane);
  }
  if (!planned) {
    // This takes the mission and store locks itself, so it has to come after the block above.
    record_plan_failure(st, callbacks, mission, pedido, planned.error().texto);
    ask_if_git_waits_for_answer(st, callbacks, project);
    return std::unexpected(planned.error());
  }
  prompt = std::move(*planned);
  // The earlier maestro is ended only once the new plan is accepted; a refused request returns
  // above and leaves it running.
  if (earlier) close_pane(st, callbacks, *earlier);
  if (auto launched = launch_maestro(st, h, mission, pane, project, agente); !launched) {
    return falha(record_maestro_failure(st, h, mission, launched.error().texto));
  }
  bool still_ours = false;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    // Another pane id here means that a later attempt or the agent's end has replaced or cleared
    // this one.
    still_ours = found != missions->missions.end() && found->second.painel_maestro == pane;
  }
  if (!still_ours) {
    // The mission was closed, or the new agent ended at once: the pane goes
    // and the prompt is dropped.
    close_pane(st, callbacks, pane);
    return view_or_not_open(st, mission);
  }
  paineis::type_prompt_in_pane(st, pane, prompt);
  // Read afresh, because the launch may have changed the mission since the plan was made.
  auto view = view_or_not_open(st, mission);
  if (view) callbacks.mission_changed(*view);
  return view;
}

// Asks for another plan in the pane the mission already has, with the agent recorded on it, so a
// mission without a maestro is refused. A comment that `replan_mission` rejects returns its error
// before anything is launched.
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
    // This view predates the launch and is the one both sent to the page and answered at the end.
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

void registrar_comandos_de_planejamento(comandos::Comandos& c) {
  using comandos::arg;
  // The `arg` entries follow the order of the function's parameters after the state and the
  // handle; their names are the keys the page must send.
  add_view_command(c, "mission_new", &mission_new, arg<std::int64_t>("projectId"));
  add_view_command(c, "mission_plan", &mission_plan, arg<std::int64_t>("id"), arg<std::string>("pedido"),
                   arg<AgentKind>("agente"), arg<std::optional<std::vector<std::string>>>("anexos"));
  add_view_command(c, "mission_replan", &mission_replan, arg<std::int64_t>("id"), arg<std::string>("comentario"));
  // Needs only the state, with no handle or arguments, and answers a list instead of one mission's
  // view, so it is added directly.
  c.add(
      "missions", [](estado::AppState& st) { return missions(st); }, comandos::estado<estado::AppState>());
}

}  // namespace morvik::missoes
