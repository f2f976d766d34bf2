/*
 * Feeds events to the open missions, has the resulting effects run, and builds the views the UI
 * receives. An event is applied under the missions and store locks, and both are released before
 * effects run or terminals are asked about panes. The callbacks built here link that work to the
 * UI. Those made from a handle with workers can start tasks on the pool, and mission_worker_thread
 * is the body such a start runs, with callbacks that cannot spawn again.
 */
#include "desktop/missoes/motor/motor.hpp"

#include "core/base/idioma.hpp"
#include "core/maestro/admission.hpp"
#include "desktop/janela/app.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/dados/visao.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/tarefa/inicio_tarefa.hpp"
#include "desktop/paineis/entrada.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

namespace morvik::missoes {
namespace {

bool pane_live(estado::AppState& st, const std::optional<std::string>& pane) {
  // A task with no pane recorded counts as not live.
  return pane && st.pty.terminal_exists(*pane);
}

MissionCallbacks callbacks_of(const MissionHandle& handle) {
  MissionCallbacks callbacks;
  // Each callback that needs the UI captures only that shared pointer, not the handle. The UI
  // stays alive as long as the callback, and the worker pool is not held through it.
  callbacks.emit_agent_state = [ui = handle.ui](const std::string& pane, std::optional<agents::AgentState> state) {
    paineis::emit_agent_state(*ui, pane, state);
  };
  callbacks.mission_changed = [ui = handle.ui](const MissionView& view) {
    ui->emit(kMissaoMudou, mission_view_to_json(view));
  };
  callbacks.type_prompt = [](estado::AppState& st, const std::string& pane, const std::string& text) {
    paineis::type_prompt_in_pane(st, pane, text);
  };
  callbacks.ask_project_commands = [ui = handle.ui](estado::AppState& st, const std::filesystem::path& project) {
    paineis::ask_project_commands(*ui, st, project);
  };
  return callbacks;
}

}  // namespace

void mark_panes(estado::AppState& st, MissionView& view) {
  for (auto& task : view.tarefas) task.vivo = pane_live(st, task.painel);
  view.consolidacao_viva = pane_live(st, view.painel_consolidacao);
}

std::string mission_not_open_text() { return std::string(tr("missão não está aberta", "mission is not open")); }

MissionHandle app_mission_handle(const std::shared_ptr<janela::AnyThreadApp>& app) {
  // The state is looked up at each call instead of being stored, so the handle does not keep it
  // alive.
  return {[app] { return app->get<estado::AppState>(); }, std::make_shared<paineis::AppUi>(app),
          app->get<MissionWorkers>()};
}

MissionHandle app_mission_handle(const janela::App& app) { return app_mission_handle(app.any_thread()); }

MissionCallbacks worker_callbacks(const MissionHandle& handle) { return callbacks_of(handle); }

void ask_if_git_waits_for_answer(estado::AppState& st, const MissionCallbacks& callbacks,
                                 const std::filesystem::path& project) {
  // The order matters: the question is held even when no callback is set, and the windows are
  // asked only if there is one to show.
  if (paineis::hold_question_if_git_refused(st, project) && callbacks.ask_project_commands) {
    callbacks.ask_project_commands(st, project);
  }
}

MissionCallbacks mission_callbacks(const MissionHandle& handle) {
  MissionCallbacks callbacks = callbacks_of(handle);
  // Without workers the callbacks stay as a worker has them: no spawner, and `stopping` keeps its
  // default answer of false.
  if (!handle.workers) return callbacks;
  // This callback does not own the pool, and a pool that is already gone counts as stopping.
  callbacks.stopping = [workers = std::weak_ptr(handle.workers)] {
    const auto held = workers.lock();
    return !held || held->stopping();
  };
  callbacks.spawn_mission_worker = [handle](std::int64_t mission, std::uint32_t task) {
    // The worker holds neither the pool nor a way to spawn: the pool's last
    // owner must never be one of its own threads.
    MissionHandle worker{handle.state, handle.ui, nullptr};
    // The job takes the stop flag apart from the pool, so it can watch for the stop without owning
    // the pool.
    handle.workers->run([worker = std::move(worker), stop = handle.workers->stop_flag(), mission, task] {
      mission_worker_thread(worker, *stop, mission, task);
    });
  };
  return callbacks;
}

MissionCallbacks mission_callbacks(janela::App& app) { return mission_callbacks(app_mission_handle(app)); }

std::vector<maestro::MissionEffect> feed_mission_event(estado::AppState& st, std::int64_t mission,
                                                       maestro::MissionEvent event) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  // An empty list also stands for an event that produced no effects. A caller that must tell the
  // two apart checks for the mission first, as dispatch_mission_event does.
  if (found == missions->missions.end()) return {};
  // Locked after the missions, and both stay held while the event is applied, so no other event
  // can come between the change and its saving.
  auto store = st.store.lock();
  return mission_apply(found->second, *store, std::move(event));
}

std::optional<MissionView> mission_view_with_panes(estado::AppState& st, std::int64_t mission) {
  std::optional<MissionView> view;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return std::nullopt;
    view = mission_view(found->second);
  }
  // The view is a separate value by now, so the terminals are asked without the missions lock.
  mark_panes(st, *view);
  return view;
}

void feed_and_apply(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                    maestro::MissionEvent event) {
  // The argument is evaluated before the call, so the locks taken for feeding are free again when
  // the effects start.
  apply_mission_effects(st, callbacks, mission, feed_mission_event(st, mission, std::move(event)));
}

void emit_mission_view(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission) {
  // `mission_changed` is called without a check, so callbacks passed here must have it set.
  if (auto view = mission_view_with_panes(st, mission)) callbacks.mission_changed(*view);
}

Resultado<MissionView> view_or_not_open(estado::AppState& st, std::int64_t mission) {
  auto view = mission_view_with_panes(st, mission);
  if (!view) return falha(mission_not_open_text());
  return std::move(*view);
}

std::vector<MissionView> missions(estado::AppState& st) {
  std::vector<MissionView> views;
  {
    auto held = st.open_missions.lock();
    // All views are collected under one lock and so belong to the same moment; the panes are
    // marked after it is released.
    views = collect_mission_views(*held);
  }
  for (auto& view : views) mark_panes(st, view);
  return views;
}

Resultado<MissionView> dispatch_mission_event(estado::AppState& st, const MissionCallbacks& callbacks,
                                              std::int64_t mission, maestro::MissionEvent event,
                                              const std::string& refusal, bool emit_first) {
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    // The check only reads the event, which is moved away further down. Its own refusal text is
    // returned here, while `refusal` is for an accepted event that changes nothing.
    if (auto refused = maestro::check_mission_event(found->second.mission, event)) return falha(*refused);
  }
  // Feeding takes the missions lock itself, so the block above has to release it first. A mission
  // closed in between gives no effects and is answered with `refusal`.
  auto effects = feed_mission_event(st, mission, std::move(event));
  if (effects.empty()) return falha(refusal);
  // Lets the UI show the new state before the effects run, which may take a while.
  if (emit_first) emit_mission_view(st, callbacks, mission);
  apply_mission_effects(st, callbacks, mission, std::move(effects));
  // The view is read again because the effects may have changed the mission further, or closed it,
  // which answers the not-open error.
  return view_or_not_open(st, mission);
}

void mission_worker_thread(MissionHandle handle, const std::atomic<bool>& stop, std::int64_t mission,
                           std::uint32_t task) {
  // The stop may have been set while the job was waiting for its turn.
  if (stop.load()) return;
  // The pointer is kept for the whole run, so the state outlives the task start and its effects.
  auto st = handle.state();
  if (!st) return;
  auto callbacks = worker_callbacks(handle);
  // Replaces the default that always answers false. The flag is captured by reference, so it must
  // outlive these callbacks.
  callbacks.stopping = [&stop] { return stop.load(); };
  auto effects = start_task_agent(*st, callbacks, mission, task);
  apply_mission_effects(*st, callbacks, mission, std::move(effects));
}

}  // namespace morvik::missoes
