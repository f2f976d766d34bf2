/*
 * Builds the application's shared state, shuts its terminals down, and answers questions about a
 * pane: whether typing has settled, which folder it works in, which project it belongs to. A pane
 * outside the project layouts is traced from its id to its role, then to its mission and that
 * mission's open record. The functions here take their locks one at a time.
 */
#include "desktop/estado/app_state.hpp"

#include "core/base/idioma.hpp"
#include "desktop/estado/pastas_da_missao.hpp"

namespace morvik::estado {

// Compiles only while each role has a mission field, so a new role needs one too.
std::int64_t mission_of(const PaneRole& role) {
  return std::visit([](const auto& r) { return r.mission; }, role);
}

// Members are built in the order the class declares them, not the order here: autostart and
// process_registry read exe_path and processes_file, which must stay declared before them.
// parts.clock must not be null. usage_ingestion is null when no ledger file is given.
AppState::AppState(store::Store store_, AppStateParts parts)
    : pty(std::move(parts.pty_events), parts.scrollback_capacity, *parts.clock, parts.output_flow),
      store(std::move(store_)),
      workspace(std::move(parts.workspace)),
      sequencer(std::move(parts.sequencer_writer), std::move(parts.sequencer_unread)),
      exe_path(std::move(parts.exe_path)),
      events_log(std::move(parts.events_log)),
      bin_dir(std::move(parts.bin_dir)),
      sessions_dir(std::move(parts.sessions_dir)),
      open_missions(std::move(parts.open_missions)),
      autostart(std::make_shared<const plataforma::Autostart>(plataforma::Autostart{"Morvik", exe_path})),
      models_file(std::move(parts.models_file)),
      processes_file(std::move(parts.processes_file)),
      process_registry(processes_file),
      usage_ingestion(parts.usage_db.empty() ? nullptr
                                             : std::make_unique<usage::BancoUso>(std::move(parts.usage_db),
                                                                                 std::move(parts.usage_sources))),
      clock(*parts.clock) {}

AppState::~AppState() { stop_terminals(); }

void AppState::stop_terminals() {
  pty.shutdown();
  sequencer.stop();
}

void record_user_input(AppState& st, const std::string& pane, bool after_enter) {
  const auto now = st.clock.steady_now();
  auto inputs = st.last_input.lock();
  (*inputs)[pane] = LastInput{now, after_enter};
}

bool user_input_settled(AppState& st, const std::string& pane) {
  const auto now = st.clock.steady_now();
  auto inputs = st.last_input.lock();
  const auto found = inputs->find(pane);
  if (found == inputs->end()) return true;
  // Cut to whole seconds: 4.9 s after a submit counts as 4 and is not settled, 5.0 is.
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - found->second.at);
  return waited >= std::chrono::seconds(found->second.after_enter ? 5 : 30);
}

std::optional<std::filesystem::path> pane_working_dir(const MissionRegistry& missions, const PaneRole& role) {
  const auto found = missions.missions.find(mission_of(role));
  if (found == missions.missions.end()) return std::nullopt;
  const OpenMission& open = found->second;
  if (const auto* task = std::get_if<TaskPane>(&role)) {
    const auto runtime = open.tarefas_vivas.find(task->task);
    // Until the task has a live record with a worktree, its pane works in the project folder.
    if (runtime != open.tarefas_vivas.end() && runtime->second.worktree) return *runtime->second.worktree;
    return open.project_path;
  }
  if (std::holds_alternative<ConflictPane>(role)) {
    return open.mission.conflito ? conflict_folder(open) : open.project_path;
  }
  if (std::holds_alternative<ConsolidationPane>(role)) {
    // The recorded worktree wins; the computed path serves while there is none.
    if (open.integracao) return std::filesystem::path(open.integracao->worktree);
    return integration_worktree_path(open.project_path, open.mission.id);
  }
  return open.project_path;
}

std::optional<std::int64_t> project_id_of_pane(AppState& st, const std::string& pane) {
  {
    auto ws = st.workspace.lock();
    if (const auto* project = find_project_of_pane(*ws, pane)) return project->id;
  }
  // Each lock ends with its block, so pane_roles is held alone. A mission closed in between gives
  // none.
  std::optional<std::int64_t> mission;
  {
    auto roles = st.pane_roles.lock();
    if (const auto found = roles->find(pane); found != roles->end()) mission = mission_of(found->second);
  }
  if (!mission) return std::nullopt;
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(*mission);
  if (found == missions->missions.end()) return std::nullopt;
  return found->second.project_id;
}

Resultado<std::filesystem::path> pasta_do_projeto_aberto(AppState& st, std::int64_t id) {
  auto ws = st.workspace.lock();
  // The path is copied out under the lock, so the caller's stays valid when the tabs change.
  if (const auto* project = find_open_project(*ws, id)) return project->path;
  return falha(tr("projeto não está aberto", "project is not open"));
}

}  // namespace morvik::estado
