#pragma once
// The application state: one object shared by every command, window event and
// thread of the desktop application, registered once by the set-up step
// (`app.managed().get<AppState>()`). It is never locked as a whole: each part
// that changes sits behind a lock of its own; the paths and services are fixed
// at start and read without one.
//
// Lock order. When two of these locks are held together the store's is always
// taken last: `workspace` then `store` (opening, renaming and saving tabs),
// `open_missions` then `store` (mission events and commands), `open_missions`
// then `command_questions` or `como_o_seu_oferecido` (a task's wait for the
// user's answer). Every other
// field lock, `pane_roles` among them, is taken alone, for one read or change. A per-key lock
// (`keyed_locks`) may be held across any of them. No lock is held while an
// event is emitted, a terminal written, git run or another subsystem's store
// called.
//
// Fields follow their declaration order in the design; the areas that own
// trackers, the usage ledger, the clipboard, the live catalogue's probe and the
// update service add theirs here when they land.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>

#include "core/agents/catalogo.hpp"
#include "core/agents/opencode_start_gate.hpp"
#include "core/agents/tracker.hpp"
#include "core/base/agent_kind.hpp"
#include "core/base/clock.hpp"
#include "core/base/erro.hpp"
#include "core/diagnostico/registro.hpp"
#include "core/git/resumo.hpp"
#include "core/maestro/mission.hpp"
#include "core/plataforma/autostart.hpp"
#include "core/pty/manager.hpp"
#include "core/pty/sequencer.hpp"
#include "core/store/store.hpp"
#include "core/usage/banco_uso.hpp"
#include "desktop/estado/assistant_runs.hpp"
#include "desktop/estado/compartilhamento.hpp"
#include "desktop/estado/guarded.hpp"
#include "desktop/estado/leituras_do_git.hpp"
#include "desktop/estado/missao_aberta.hpp"
#include "desktop/estado/travas.hpp"
#include "desktop/estado/workspace.hpp"

namespace morvik::estado {

// A Codex or OpenCode pane started without a saved session, whose session id
// is still to be found.
struct PendingSession {
  std::string folder;
  AgentKind agent = AgentKind::codex;
  std::int64_t started_ms = 0;
  // Once the agent took its request: when its files are next looked at,
  // and the gap after that look (0: no look planned).
  std::uint64_t next_look_ms = 0;
  std::uint64_t look_gap_ms = 0;
};

struct MaestroPane {
  std::int64_t mission = 0;
};
struct TaskPane {
  std::int64_t mission = 0;
  std::uint32_t task = 0;
  // The newest terminal generation when the role was last recorded, just
  // before a new start in the pane: the end of a terminal of this generation
  // or older, told late, is not the end of what runs there now.
  std::uint64_t started_after = 0;
  // Set when that start is the acceptance's: until then a terminal's end is
  // the agent's, even once its result was taken and the task tests.
  bool acceptance = false;
};
struct ConflictPane {
  std::int64_t mission = 0;
};
struct ConsolidationPane {
  std::int64_t mission = 0;
  // Set once the final acceptance's command runs in the pane: an end with no
  // exit code of the acceptance's can only be the acceptance's from then on.
  bool final_acceptance_started = false;
};
// Which mission a pane belongs to, and in which role.
using PaneRole = std::variant<MaestroPane, TaskPane, ConflictPane, ConsolidationPane>;
std::int64_t mission_of(const PaneRole& role);

// The launch of a task agent the mission engine started afresh.
struct PaneLaunch {
  std::filesystem::path folder;
  AgentKind agent = AgentKind::claude;
  bool resumed = false;
  bool fresh_claude = false;
  // When the terminal started: the agent's session, which begins once the
  // preparation is done, is looked for from then on.
  std::int64_t spawned_ms = 0;
};

// When real typing last reached a pane (monotonic), and whether it ended with
// a submit.
struct LastInput {
  std::chrono::steady_clock::time_point at;
  bool after_enter = false;
};

// What the set-up step builds the state from.
struct AppStateParts {
  pty::PtyEventCallback pty_events{};
  std::size_t scrollback_capacity = 262'144;
  pty::SequencerWriter sequencer_writer{};
  pty::SequencerUnread sequencer_unread{};
  Workspace workspace{};
  std::filesystem::path exe_path{};
  std::filesystem::path events_log{};
  std::filesystem::path bin_dir{};
  std::filesystem::path sessions_dir{};
  MissionRegistry open_missions{};
  std::filesystem::path models_file{};
  std::filesystem::path processes_file{};
  // The usage ledger's own connections open on this file; none when empty.
  std::filesystem::path usage_db{};
  usage::FontesUso usage_sources{};
  const Clock* clock = &system_clock();
  pty::OutputFlowLimits output_flow = pty::kPageOutputFlow;
};

class AppState {
 public:
  // How many folders git reads at once for the tabs: one that never answers
  // holds only its own.
  static constexpr std::size_t kLeiturasAoMesmoTempo = 4;

  AppState(store::Store store, AppStateParts parts);
  // Stops the terminals first: their threads call into the rest.
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  pty::PtyManager pty;
  Guarded<store::Store> store;
  Guarded<Workspace> workspace;
  KeyedLocks keyed_locks;
  Guarded<std::unordered_map<std::string, PendingSession>> pending_sessions;
  agents::TrackerMap trackers;
  // The panes' starts of OpenCode and the model probe's, kept apart.
  agents::OpencodeStartGate opencode_starts{trackers};
  pty::Sequencer sequencer;
  const std::filesystem::path exe_path;
  const std::filesystem::path events_log;
  const std::filesystem::path bin_dir;
  const std::filesystem::path sessions_dir;
  Guarded<std::unordered_map<std::string, PaneRole>> pane_roles;
  Guarded<std::unordered_map<std::string, PaneLaunch>> launches;
  Guarded<std::set<std::string>> resumed_panes;
  Guarded<std::unordered_map<std::string, LastInput>> last_input;
  // Panes whose start waits (for the login shell, for the model probe), with
  // the size the page last gave each: the terminal starts at the pane's size
  // as it is then, not as it was when the start was asked for.
  Guarded<std::unordered_map<std::string, pty::TerminalSize>> held_start_sizes;
  // Terminals ended in the background whose processes may still run, ready
  // once they are gone.
  Guarded<std::unordered_map<std::string, std::shared_future<void>>> closing_terminals;
  AssistantRuns assistant_runs;
  Guarded<MissionRegistry> open_missions;
  // Project folders whose commands wait for the user's answer, kept until it
  // comes so a window that starts later still asks.
  Guarded<std::set<std::filesystem::path>> command_questions;
  // Of those, the folders whose question offers to let the repository's git
  // run as the user's own, since the barrier stopped what their own
  // configuration asked for there (`como_o_seu.hpp`).
  Guarded<std::set<std::filesystem::path>> como_o_seu_oferecido;
  const std::shared_ptr<const plataforma::Autostart> autostart;
  BusyPaths landing_paths;
  ConflictOps conflict_ops;
  // Entered under the missions lock; waited out with no lock held.
  TaskStarts task_starts;
  const std::filesystem::path models_file;
  // The live catalogue's running probe, shared with its thread so the exit
  // can cancel it.
  const std::shared_ptr<agents::VagaSonda> catalogue_probe = std::make_shared<agents::VagaSonda>();
  Guarded<std::map<std::filesystem::path, git::GitNaBarra>> git_summaries;
  BusyPaths git_busy;
  Guarded<std::optional<Compartilhamento>> sharing;
  const std::filesystem::path processes_file;
  diagnostico::RegistroProcessos process_registry;  // over `processes_file`
  std::mutex usage_lock;                            // held by an ingestion pass
  const std::unique_ptr<usage::BancoUso> usage_ingestion;
  const Clock& clock;
  // Last: its readings end before the fields they reach go.
  LeiturasDoGit leituras_do_git{workspace, kLeiturasAoMesmoTempo};

  // Ends every terminal and waits for the threads that read, wait for and
  // type into them, so none runs into this state or what its callbacks reach
  // afterwards; later spawns and typing are refused. The application calls it
  // before its windows and managed objects go; the destructor calls it too.
  void stop_terminals();
};

// Records typing into a pane; the caller has checked that the bytes are the
// user's typing and not a terminal's own reply.
void record_user_input(AppState& st, const std::string& pane, bool after_enter);

// Whether the user's last typing into the pane has settled: at least 5 s after
// a submit, 30 s after any other typing; a pane never typed into has.
bool user_input_settled(AppState& st, const std::string& pane);

// The folder a mission pane works in, where its relative paths start: the
// project folder for the maestro, a task's worktree once it has one, the
// conflict's folder for the conflict pane, the integration worktree for the
// consolidation pane. None when the mission is not open.
std::optional<std::filesystem::path> pane_working_dir(const MissionRegistry& missions, const PaneRole& role);

// The pane's project: the open project whose layout holds it, else the
// project of the mission the pane belongs to when that mission is open.
std::optional<std::int64_t> project_id_of_pane(AppState& st, const std::string& pane);

// The folder of the open project `id`, or "projeto não está aberto".
Resultado<std::filesystem::path> pasta_do_projeto_aberto(AppState& st, std::int64_t id);

}  // namespace morvik::estado
