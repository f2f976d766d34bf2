#include "desktop/missoes/motor/supervisor.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/agents/screen_prompt.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/repositorio.hpp"
#include "desktop/missoes/consolidacao/resultado_consolidacao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/motor/coordenacao_missao.hpp"
#include "desktop/missoes/motor/desfechos_de_merge.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/tarefa/resultado_tarefa.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"

namespace morvik::missoes {
namespace {

using agents::AgentState;
using maestro::TaskState;

struct Preparation {
  std::string pane;
  std::int64_t mission = 0;
  std::uint32_t task = 0;
  std::filesystem::path worktree;
};
struct TaskRef {
  std::int64_t mission = 0;
  std::uint32_t task = 0;
};
struct NoticeRef {
  std::int64_t mission = 0;
  std::uint32_t task = 0;
  std::string pane;
};

struct Work {
  std::vector<std::int64_t> changed;
  std::vector<std::int64_t> consolidations;
  std::vector<Preparation> preparations;
  std::vector<TaskRef> results;
  std::vector<TaskRef> pauses;
  std::vector<NoticeRef> notices;
};

constexpr std::string_view kConfirmationPt = "o agente pediu uma confirmação antes do pedido — responda no terminal";
constexpr std::string_view kConfirmationEn =
    "the agent asked for a confirmation before the request — answer in the terminal";
// Short enough for the task row, whose actions say the way on.
constexpr std::string_view kNoResultPt = "o agente parou sem o resultado";
constexpr std::string_view kNoResultEn = "the agent stopped without its result";

// The notices the pass itself puts in a task's `motivo`; any other text is the
// user's or the rules' and stays.
bool is_own_notice(const std::optional<std::string>& motivo) {
  return motivo &&
         (*motivo == kConfirmationPt || *motivo == kConfirmationEn || *motivo == kNoResultPt || *motivo == kNoResultEn);
}

struct Snapshot {
  std::map<std::string, AgentState> states;
  std::map<std::string, std::string> prompts;
  std::set<std::string> ended_turns;
};

// The state of a working or waiting task follows its agent. A start-up
// question on its screen shows as the task's `motivo` while it waits; so does
// a turn the agent ended without the result file, which leaves the task
// waiting for the user until the agent is given something again. Both are
// saved, so that a restart finds the task as it was left.
void follow_agent(estado::OpenMission& open, store::Store& store, std::uint32_t id, const std::string& pane,
                  bool result_written, const Snapshot& seen, Work& work) {
  const bool without_result = !result_written && seen.ended_turns.contains(pane);
  const auto state = seen.states.find(pane);
  const bool follows = without_result || (state != seen.states.end() && (state->second == AgentState::working ||
                                                                         state->second == AgentState::waiting));
  if (!follows) return;
  const auto reported = !without_result && state->second == AgentState::working ? TaskState::trabalhando
                                                                                : TaskState::esperando_voce;
  bool changed = !maestro::run_mission_event(open.mission, maestro::ev::agent_state_changed{id, reported}).empty();
  if (auto* task = maestro::mission_task(open.mission, id)) {
    std::optional<std::string> motivo = task->motivo;
    if (seen.prompts.contains(pane) && task->estado == TaskState::esperando_voce) {
      motivo = agents::confirmation_before_request_text();
    } else if (without_result && task->estado == TaskState::esperando_voce) {
      motivo = std::string(tr(kNoResultPt, kNoResultEn));
    } else if (is_own_notice(motivo)) {
      motivo = std::nullopt;
    }
    if (motivo != task->motivo) {
      task->motivo = std::move(motivo);
      changed = true;
    }
  }
  if (!changed) return;
  work.changed.push_back(open.mission.id);
  // A failed save stays pending and is tried again on the next pass.
  (void)save_mission(open, store);
}

void scan_executing(estado::OpenMission& open, store::Store& store, std::int64_t now, const Snapshot& seen,
                    Work& work) {
  const auto id = open.mission.id;
  std::vector<std::pair<std::uint32_t, TaskState>> tasks;
  for (const auto& task : open.mission.tarefas) tasks.emplace_back(task.id(), task.estado);
  for (const auto& [task, state] : tasks) {
    if (state == TaskState::pausada_por_uso) {
      const auto* t = maestro::mission_task(open.mission, task);
      if (t != nullptr && t->pausa_uso && t->pausa_uso->reinicia_em && *t->pausa_uso->reinicia_em <= now) {
        work.pauses.push_back({id, task});
      }
      continue;
    }
    const auto runtime = open.tarefas_vivas.find(task);
    if (runtime == open.tarefas_vivas.end() || !runtime->second.worktree || !runtime->second.painel) continue;
    const std::filesystem::path worktree(*runtime->second.worktree);
    const std::string pane = *runtime->second.painel;
    if (state == TaskState::trabalhando || state == TaskState::esperando_voce) {
      const bool result_written = file_present(worktree, kTarefaJson);
      follow_agent(open, store, task, pane, result_written, seen, work);
      if (result_written) work.results.push_back({id, task});
    } else if (state == TaskState::preparando && file_present(worktree, kPreparoOk)) {
      work.preparations.push_back({pane, id, task, worktree});
    }
  }
  if (open.mission.avisos.empty()) return;
  for (const auto& task : open.mission.tarefas) {
    if (task.estado != TaskState::trabalhando || maestro::pending_notices_for_task(open.mission, task.id()).empty()) {
      continue;
    }
    const auto runtime = open.tarefas_vivas.find(task.id());
    if (runtime != open.tarefas_vivas.end() && runtime->second.painel) {
      work.notices.push_back({id, task.id(), *runtime->second.painel});
    }
  }
}

// The consolidation agent's result file is there to be read.
bool consolidation_result_written(const estado::OpenMission& open) {
  return maestro::agent_consolidation_open(open.mission) && open.integracao &&
         file_present(open.integracao->worktree, kConsolidacaoJson);
}

void scan(estado::AppState& st, std::int64_t now, Work& work) {
  const Snapshot seen{st.trackers.tracker_states(), st.trackers.tracker_prompts(), st.trackers.ended_turns()};
  auto missions = st.open_missions.lock();
  auto store = st.store.lock();
  for (auto& [id, open] : missions->missions) {
    // A failed save stays pending and is tried again on the next pass.
    if (open.gravacao_pendente) (void)save_mission(open, *store);
    if (consolidation_result_written(open)) work.consolidations.push_back(id);
    if (open.mission.estado == maestro::MissionState::executando) scan_executing(open, *store, now, seen, work);
  }
}

// The launch the spawn left pending becomes the agent's: the session it
// created, or will create, is looked for and its tracker starts afresh. The
// agent may have begun its session before this pass saw the preparation end.
bool take_over_launch(estado::AppState& st, const MissionCallbacks& callbacks, const std::string& pane) {
  std::optional<estado::KeyedLocks::Guard> pane_lock(st.keyed_locks.acquire(pane));
  const bool running = st.pty.terminal_exists(pane).has_value();
  std::optional<estado::PaneLaunch> launch;
  {
    auto launches = st.launches.lock();
    if (const auto found = launches->find(pane); found != launches->end()) {
      launch = std::move(found->second);
      launches->erase(found);
    }
  }
  if (!running || !launch) {
    pane_lock.reset();
    return st.pty.terminal_exists(pane).has_value();
  }
  if (!launch->resumed && (launch->agent == AgentKind::codex || launch->agent == AgentKind::opencode)) {
    (*st.pending_sessions.lock())[pane] =
        estado::PendingSession{utf8_lossy(launch->folder.native()), launch->agent, launch->spawned_ms};
  }
  st.trackers.insert_tracker(pane, launch->agent);
  // An agent that drew its whole screen before this pass would never look
  // quiet to a tracker with no activity, and its prompt would never be typed.
  (void)st.trackers.on_output(pane, agents::tracker_now_ms(st.clock));
  pane_lock.reset();
  callbacks.emit_agent_state(pane, AgentState::starting);
  return true;
}

void record_task_base(estado::AppState& st, const Preparation& p) {
  if (!git::check_git_folder(p.worktree)) return;
  const auto head = git::rev_parse_commit(p.worktree, "HEAD");
  if (!head) return;
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(p.mission);
  if (found == missions->missions.end()) return;
  auto* task = maestro::mission_task(found->second.mission, p.task);
  if (task != nullptr && !task->base_tarefa) task->base_tarefa = *head;
}

bool takes_notices(estado::AppState& st, const std::string& pane) {
  const auto state = st.trackers.tracker_state(pane);
  if (state != AgentState::working && state != AgentState::idle) return false;
  return st.pty.terminal_exists(pane) && estado::user_input_settled(st, pane);
}

}  // namespace

bool waits_on_turn_without_result(const maestro::Task& task) {
  return task.estado == TaskState::esperando_voce && task.motivo &&
         (*task.motivo == kNoResultPt || *task.motivo == kNoResultEn);
}

void watch_missions_tick(estado::AppState& st, const MissionCallbacks& callbacks) {
  apply_merge_outcomes(st, callbacks);
  Work work;
  const std::int64_t now = std::max<std::int64_t>(st.clock.unix_millis(), 0) / 1000;
  refresh_coordination(st, now, st.clock.steady_now(), work.changed);
  scan(st, now, work);

  for (const auto& p : work.preparations) {
    if (!take_over_launch(st, callbacks, p.pane)) continue;
    record_task_base(st, p);
    feed_and_apply(st, callbacks, p.mission, maestro::ev::agent_started{p.task});
  }
  for (const auto& r : work.results) finish_task_result(st, callbacks, r.mission, r.task, false);
  for (const auto mission : work.consolidations) consolidation_result(st, callbacks, mission, false);
  for (const auto& p : work.pauses) feed_and_apply(st, callbacks, p.mission, maestro::ev::usage_available{p.task});
  for (const auto& n : work.notices) {
    if (takes_notices(st, n.pane)) feed_and_apply(st, callbacks, n.mission, maestro::ev::deliver_notices{n.task});
  }

  std::sort(work.changed.begin(), work.changed.end());
  work.changed.erase(std::unique(work.changed.begin(), work.changed.end()), work.changed.end());
  for (const auto id : work.changed) emit_mission_view(st, callbacks, id);
}

}  // namespace morvik::missoes
