#pragma once
// The mission engine: every change to a running mission goes through here as
// a `MissionEvent`, is checked and applied by the maestro's rules under the
// missions lock, saved when the rules ask, and its effects executed outside
// the lock. The UI hears of it through "mission-changed".
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/agents/tracker.hpp"
#include "core/base/erro.hpp"
#include "core/base/evento.hpp"
#include "core/maestro/mission_event.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/dados/registros.hpp"
#include "desktop/missoes/motor/trabalhadores.hpp"
#include "desktop/paineis/ui.hpp"

namespace morvik::janela {
class App;
class AnyThreadApp;
}  // namespace morvik::janela

namespace morvik::missoes {

// A mission changed: its whole view, as its commands answer it.
inline constexpr Evento<MissionView> kMissaoMudou{"mission-changed"};

// What reaches the application from any thread: the state (none once it is
// gone), the UI, and the workers task starts run on (none on a worker).
struct MissionHandle {
  std::function<std::shared_ptr<estado::AppState>()> state;
  std::shared_ptr<paineis::Ui> ui;
  std::shared_ptr<MissionWorkers> workers;
};

// Thread: any.
MissionHandle app_mission_handle(const std::shared_ptr<janela::AnyThreadApp>& app);
// Thread: any.
MissionHandle app_mission_handle(const janela::App& app);

// Handed to the engine and the effect executor by whoever produced the event.
struct MissionCallbacks {
  std::function<void(const std::string& pane, std::optional<agents::AgentState>)> emit_agent_state;
  std::function<void(const MissionView&)> mission_changed;
  std::function<void(estado::AppState&, const std::string& pane, const std::string& text)> type_prompt;
  // Starts a task on a mission worker; absent on a worker itself, whose
  // further task starts run one after another on that worker.
  std::function<void(std::int64_t mission, std::uint32_t task)> spawn_mission_worker;
  // True once the application is going away: no task starts any more.
  std::function<bool()> stopping = [] { return false; };
  // Asks the windows to show the project's commands that wait for the user.
  std::function<void(estado::AppState&, const std::filesystem::path& project)> ask_project_commands;
};

// A step refused because git cannot run in the project until the user
// allows the repository's programs shows the question that allows them.
// Runs git: the caller holds no lock.
void ask_if_git_waits_for_answer(estado::AppState& st, const MissionCallbacks& callbacks,
                                 const std::filesystem::path& project);

// With the worker spawner, when the handle has workers.
MissionCallbacks mission_callbacks(const MissionHandle& handle);
// The same for a command that has the application.
MissionCallbacks mission_callbacks(janela::App& app);
// Without it, for a worker thread.
MissionCallbacks worker_callbacks(const MissionHandle& handle);

// The road of the event commands: refused events and events that change
// nothing answer an error and emit nothing; otherwise the effects run and
// the answer is the mission's view after them.
Resultado<MissionView> dispatch_mission_event(estado::AppState& st, const MissionCallbacks& callbacks,
                                              std::int64_t mission, maestro::MissionEvent event,
                                              const std::string& refusal, bool emit_first);

// Applies one event to the open mission and returns its effects; none when
// the mission is not open.
std::vector<maestro::MissionEffect> feed_mission_event(estado::AppState& st, std::int64_t mission,
                                                       maestro::MissionEvent event);

// Feeds the event and runs the effects it produced (the executor emits the
// view); nothing when the mission is not open.
void feed_and_apply(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                    maestro::MissionEvent event);

// Emits "mission-changed" with the view, panes marked, while the mission is
// open.
void emit_mission_view(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission);

// The view with the panes marked, or "missão não está aberta".
Resultado<MissionView> view_or_not_open(estado::AppState& st, std::int64_t mission);

// Marks each task's `vivo` and the consolidation's from the terminals; no
// lock may be held.
void mark_panes(estado::AppState& st, MissionView& view);

// The view with each task's and the consolidation's pane marked live or not.
std::optional<MissionView> mission_view_with_panes(estado::AppState& st, std::int64_t mission);

// The `missions` command: every open mission's view, ascending id.
std::vector<MissionView> missions(estado::AppState& st);

// A worker's body: starts the task, then runs the effects that follow;
// nothing once `stop` is set. The handle carries no workers.
void mission_worker_thread(MissionHandle handle, const std::atomic<bool>& stop, std::int64_t mission,
                           std::uint32_t task);

// "missão não está aberta" / "mission is not open".
std::string mission_not_open_text();

}  // namespace morvik::missoes
