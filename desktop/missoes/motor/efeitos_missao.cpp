/*
 * Carries out the effects that concern a mission as a whole, from preparing the integration
 * worktree through merging tasks, consolidation, final acceptance and conflicts to landing and
 * clean-up. A step usually checks the mission's state under the missions lock, copies out what it
 * needs, does the git or terminal work with the lock released and then feeds an event back to the
 * rules. The effects that event yields join the run's queue, which is how one step leads to the
 * next. An effect that no longer fits the mission's state ends without a word.
 */
#include "desktop/missoes/motor/efeitos_missao.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/git/repositorio.hpp"
#include "core/maestro/task_prompts.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/consolidacao/consolidacao.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/dados/paineis_da_missao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/git/levar.hpp"
#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/missoes/tarefa/acceptance_script.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/task_completion.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "desktop/paineis/historico.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

namespace morvik::missoes {
namespace {

using maestro::EffectKind;
using maestro::MissionState;
using maestro::TaskState;

constexpr std::string_view kLogTarget = "app_lib::commands";

// Runs `read` on the open mission under the missions lock; none when the
// mission is no longer open.
template <class F>
auto with_mission(estado::AppState& st, std::int64_t id, F&& read)
    -> std::optional<std::invoke_result_t<F, estado::OpenMission&>> {
  // Held until `read` returns, so `read` must not take this lock again, and what it hands back
  // should be a copy that stays valid once the mission changes or closes.
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(id);
  if (found == missions->missions.end()) return std::nullopt;
  return read(found->second);
}

// Changes the mission and applies the event under one hold of the missions
// lock, so no other event sees the change without the event; the effects
// join the queue. A mission gone meanwhile drops the outcome.
template <class Change>
void feed_after(EffectRun& run, maestro::MissionEvent event, Change&& change) {
  std::vector<maestro::MissionEffect> effects;
  {
    auto missions = run.st.open_missions.lock();
    const auto found = missions->missions.find(run.mission);
    if (found == missions->missions.end()) return;
    change(found->second);
    // The store is locked after the missions, the order the other steps that hold both also keep;
    // taking them the other way round in one place could deadlock.
    auto store = run.st.store.lock();
    effects = mission_apply(found->second, *store, std::move(event));
  }
  run.queue_back(std::move(effects));
}

void feed(EffectRun& run, maestro::MissionEvent event) {
  feed_after(run, std::move(event), [](estado::OpenMission&) {});
}

// Hands the failure to the rules as an event, so they and not the step decide where the mission
// goes from there.
void fail_step(EffectRun& run, std::string error) { feed(run, maestro::ev::operation_failed{std::move(error)}); }

// A checkout or a merge would start the programs the repository's own config
// names: the step fails, naming them, and the project's question is asked.
bool refused_for_repository_programs(EffectRun& run, const std::filesystem::path& project) {
  auto refused = paineis::repository_programs_refusal(run.st, project);
  if (!refused) return false;
  if (run.callbacks.ask_project_commands) run.callbacks.ask_project_commands(run.st, project);
  fail_step(run, std::move(*refused));
  // True means the failure has already been fed to the rules, so a caller only has to return.
  return true;
}

// Changes only the text in memory: nothing is saved or emitted here, and the executor sends the
// mission's view once its queue is empty.
void set_notice(EffectRun& run, std::string text) {
  (void)with_mission(run.st, run.mission, [&](estado::OpenMission& open) {
    open.aviso = std::move(text);
    // The wrapper puts the result in an optional, which cannot hold void, so some value has to be
    // returned.
    return true;
  });
}

// A failed write is only logged: the change stays in memory and the step goes on.
void save_logged(estado::OpenMission& open, store::Store& store) {
  if (auto saved = save_mission(open, store); !saved) {
    log::warn(kLogTarget, "missão {} não gravada: {}", open.mission.id, saved.error().texto);
  }
}

// The text is chosen at run time by language, so the compiler cannot check it as a pattern; both
// versions must be valid ones that take a single value.
std::string translated(std::string_view pt, std::string_view en, std::string_view value) {
  return fmt::format(fmt::runtime(tr(pt, en)), value);
}

// The consolidation agent is wanted: the consolidation runs by agent and
// still has approved tasks, in an integration worktree.
struct AgentWork {
  std::filesystem::path worktree;
  std::filesystem::path project;
};

std::optional<AgentWork> agent_work(EffectRun& run) {
  auto work = with_mission(run.st, run.mission, [](estado::OpenMission& open) -> std::optional<AgentWork> {
    if (!maestro::agent_consolidation_open(open.mission) || !open.integracao) return std::nullopt;
    return AgentWork{open.integracao->worktree, open.project_path};
  });
  // The outer optional is empty when the mission is closed, the inner one when no agent is wanted;
  // callers get the same none for both.
  if (!work) return std::nullopt;
  return *work;
}

void prepare_integration(EffectRun& run) {
  struct Base {
    std::filesystem::path project;
    std::optional<std::string> commit;
    std::optional<std::string> branch;
  };
  const auto base = with_mission(run.st, run.mission, [](estado::OpenMission& open) -> std::optional<Base> {
    if (open.mission.estado != MissionState::consolidando) return std::nullopt;
    return Base{open.project_path, open.base_commit, open.base_branch};
  });
  // Empty on the outside means the mission closed, empty on the inside that it is no longer
  // consolidating. Either way the effect is out of date and no failure is reported.
  if (!base || !*base) return;
  if (!(*base)->commit)
    return fail_step(run, std::string(tr("a missão não tem commit base", "the mission has no base commit")));
  if (refused_for_repository_programs(run, (*base)->project)) return;
  auto made = ensure_integration_worktree((*base)->project, run.mission, *(*base)->commit, (*base)->branch);
  if (!made) return fail_step(run, made.error().texto);
  // The worktree was made without the lock, so the mission is looked up afresh instead of being
  // kept by reference across the git work.
  auto missions = run.st.open_missions.lock();
  const auto found = missions->missions.find(run.mission);
  if (found == missions->missions.end()) return;
  found->second.integracao = std::move(*made);
  save_logged(found->second, *run.st.store.lock());
}

Resultado<void> open_consolidation_agent(EffectRun& run, const AgentWork& work) {
  const AgentKind agent = consolidation_agent_kind(run.st, work.project);
  return start_consolidation_agent(run.st, run.callbacks, run.mission, work.worktree, work.project, agent);
}

void start_agent(EffectRun& run) {
  const auto work = agent_work(run);
  if (!work) return;
  const std::string pane = consolidation_pane_id(run.mission);
  if (run.st.pty.terminal_exists(pane))
    paineis::release_pane_terminal(run.st, run.callbacks.emit_agent_state, pane, true);
  // A session left behind is never resumed: the pane is gone with the mission's work.
  (void)run.st.store.lock()->delete_pane_session(pane);
  // A failed start does not fail the step as an operation: the user gets a notice, and the rules
  // are told to go on without an agent.
  if (auto started = open_consolidation_agent(run, *work); !started) {
    log::warn(kLogTarget, "agente da consolidação da missão {} não iniciado: {}", run.mission, started.error().texto);
    set_notice(run, translated("o agente da consolidação não iniciou: {}", "the consolidation agent did not start: {}",
                               started.error().texto));
    return feed(run, maestro::ev::consolidation_without_agent{});
  }
  // Queued instead of called directly, so the brief is typed after the effects already waiting.
  run.queue.push_back({.kind = EffectKind::send_consolidation_resources});
}

// The text is built under the missions lock but typed after it is released, so the callback is
// free to take that lock.
void type_consolidation_brief(EffectRun& run) {
  const auto brief =
      with_mission(run.st, run.mission, [](estado::OpenMission& open) { return consolidation_prompt_for(open); });
  if (brief) run.callbacks.type_prompt(run.st, consolidation_pane_id(run.mission), *brief);
}

// Runs once every approved task is in the integration branch: at least one
// task integrated and none still approved. Asking for an approved task
// instead, as the agent's consolidation does until it reports, would never
// let a direct-merge consolidation reach its final acceptance.
void run_final_acceptance(EffectRun& run) {
  struct Acceptance {
    std::optional<std::filesystem::path> worktree;
    std::optional<std::string> command;
  };
  const auto found = with_mission(run.st, run.mission, [](estado::OpenMission& open) -> std::optional<Acceptance> {
    const auto& m = open.mission;
    const bool integrated =
        std::ranges::any_of(m.tarefas, [](const maestro::Task& task) { return task.estado == TaskState::integrada; });
    // With task 1 integrated and task 2 still approved the effect is ignored; once task 2 is
    // integrated as well, the acceptance goes ahead.
    if (m.estado != MissionState::consolidando || maestro::has_approved_task(m) || !integrated) {
      return std::nullopt;
    }
    Acceptance acceptance;
    if (open.integracao) acceptance.worktree = open.integracao->worktree;
    const auto& command = open.aceite_final;
    // A command made only of whitespace counts as no command.
    if (command && command->find_first_not_of(" \t\r\n\f\v") != std::string::npos) acceptance.command = *command;
    return acceptance;
  });
  if (!found || !*found) return;
  const Acceptance& acceptance = **found;
  // With no worktree or no command there is nothing to run, so the consolidation counts as
  // finished at once.
  if (!acceptance.worktree || !acceptance.command) return feed(run, maestro::ev::consolidation_finished{});
  const std::string pane = consolidation_pane_id(run.mission);
  if (run.st.pty.terminal_exists(pane))
    paineis::release_pane_terminal(run.st, run.callbacks.emit_agent_state, pane, true);
  // Must happen before the command starts: a code left by an earlier run could otherwise be taken
  // for the result of this one.
  discard_file(*acceptance.worktree, kAceiteCodigo);
  const auto shell = acceptance_command(*acceptance.command);
  paineis::PaneLaunchRequest request;
  request.folder = *acceptance.worktree;
  request.command = pty::PtyCommand{shell.program, shell.args};
  request.env = mission_agent_environment(run.st, run.mission, std::nullopt);
  // Marked before the terminal starts, so a command killed at once, before it
  // wrote its code, still ends the acceptance.
  auto started = [&] {
    // Held across both the marking and the start, so other code that takes the same key sees
    // either neither of them or both. The lambda's end lets go of it before a failure is handled
    // below.
    const auto starting = run.st.keyed_locks.acquire(final_acceptance_start_key(run.mission));
    run.st.pane_roles.lock()->insert_or_assign(pane, estado::ConsolidationPane{run.mission, true});
    auto spawned = spawn_mission_pane(run.st, run.callbacks.emit_agent_state, pane, std::move(request));
    // Nothing is running after a failed start, so the acceptance mark is taken back and the pane
    // is an ordinary consolidation pane again.
    if (!spawned) run.st.pane_roles.lock()->insert_or_assign(pane, estado::ConsolidationPane{run.mission});
    return spawned;
  }();
  if (!started) {
    log::warn(kLogTarget, "aceite final da missão {} não iniciado: {}", run.mission, started.error().texto);
    set_notice(
        run, translated("o aceite final não iniciou: {}", "final acceptance did not start: {}", started.error().texto));
    // The same event as for a mission without a command, so the consolidation does not wait for a
    // terminal that never opened; the notice tells the user why.
    return feed(run, maestro::ev::consolidation_finished{});
  }
}

void send_adjustment(EffectRun& run, const std::string& request) {
  const auto work = agent_work(run);
  if (!work) return;
  // Removed before the agent is addressed, so that a file found there afterwards is not left over
  // from before this request.
  discard_file(work->worktree, kConsolidacaoJson);
  const std::string pane = consolidation_pane_id(run.mission);
  // Takes both a terminal and a tracker state. A terminal without a tracker state is released
  // below and the agent is opened anew.
  const bool alive = run.st.pty.terminal_exists(pane) && run.st.trackers.tracker_state(pane).has_value();
  if (!alive) {
    if (run.st.pty.terminal_exists(pane))
      paineis::release_pane_terminal(run.st, run.callbacks.emit_agent_state, pane, false);
    const auto session = run.st.store.lock()->get_pane_session(pane);
    // Read before the agent is reopened, so it tells whether a session was there beforehand. A
    // failed read counts as no session, which at worst means the brief is typed once more.
    const bool resumes = session && session->has_value();
    if (auto started = open_consolidation_agent(run, *work); !started) {
      log::warn(kLogTarget, "agente da consolidação da missão {} não reaberto para o ajuste: {}", run.mission,
                started.error().texto);
      // Unlike the agent's first start, which falls back to going on without one, a failure here
      // reports the consolidation as blocked, with the reason.
      return feed(run, maestro::ev::consolidation_blocked{
                           translated("o agente não abriu: {}", "the agent did not open: {}", started.error().texto)});
    }
    // Without an earlier session the agent has not seen the brief, so it gets that first and the
    // adjustment after it.
    if (!resumes) type_consolidation_brief(run);
  }
  run.callbacks.type_prompt(run.st, pane, maestro::consolidation_adjustment_text(request));
}

void integrate_task(EffectRun& run, std::uint32_t task) {
  struct Merge {
    std::filesystem::path worktree;
    std::filesystem::path project;
    std::string branch;
    std::string message;
    // Copied along with the rest because it decides, after the merge, what a conflict leads to.
    bool consolidation = false;
  };
  const auto found = with_mission(run.st, run.mission, [task](estado::OpenMission& open) -> std::optional<Merge> {
    const auto& m = open.mission;
    const auto order = maestro::approved_task_ids(m);
    // Only the task at the head of the approved list may merge, which keeps the merges in that
    // order: if the list is 2, 5, an effect for 5 is ignored while 2 is still waiting.
    if (m.estado != MissionState::consolidando || order.empty() || order.front() != task || !open.integracao) {
      return std::nullopt;
    }
    const auto branch = task_branch_name(open, task);
    const maestro::Task* planned = maestro::mission_task(m, task);
    if (!branch || planned == nullptr) return std::nullopt;
    return Merge{open.integracao->worktree, open.project_path, *branch,
                 fmt::format("zd: tarefa {} — {}", task, planned->plano.titulo), m.consolidacao.has_value()};
  });
  if (!found || !*found) return;
  const Merge& merge = **found;
  if (refused_for_repository_programs(run, merge.project)) return;
  auto merged = merge_branch_into(merge.worktree, merge.branch, merge.message);
  if (!merged) return fail_step(run, merged.error().texto);
  if (const auto* done = std::get_if<git::Merged>(&*merged)) {
    return feed_after(run, maestro::ev::task_integrated{task}, [&](estado::OpenMission& open) {
      if (open.integracao) open.integracao->commit = done->commit;
    });
  }
  auto& conflicts = std::get<git::Conflicts>(*merged);
  // With a consolidation the merge is left open in the worktree, and the rules receive the
  // conflicting paths together with the task.
  if (merge.consolidation) return feed(run, maestro::ev::integration_conflict{std::move(conflicts.paths), task});
  // A value here is an error text, not a success. The abort comes before the event because that
  // event asks for the consolidation agent, which should not start on top of a half-finished
  // merge.
  if (auto aborted = abort_merge_if_any(merge.worktree)) return fail_step(run, std::move(*aborted));
  feed(run, maestro::ev::use_consolidation_agent{});
}

void open_conflict_shell(EffectRun& run) {
  const auto folder =
      with_mission(run.st, run.mission, [](estado::OpenMission& open) -> std::optional<std::filesystem::path> {
        if (!open.mission.conflito) return std::nullopt;
        return estado::conflict_folder(open);
      });
  if (!folder || !*folder) return;
  const std::string pane = conflict_pane_id(run.mission);
  // Registered before the terminal starts, so the pane's role is already known if the shell ends
  // at once.
  run.st.pane_roles.lock()->insert_or_assign(pane, estado::ConflictPane{run.mission});
  paineis::PaneLaunchRequest request;
  request.folder = **folder;
  // A failure is only logged and no event is fed, so the mission keeps its conflict as recorded.
  if (auto started = spawn_mission_pane(run.st, run.callbacks.emit_agent_state, pane, std::move(request)); !started) {
    log::warn(kLogTarget, "shell do conflito da missão {} não aberto: {}", run.mission, started.error().texto);
  }
}

void leave_integration(EffectRun& run) {
  // Both panes are dealt with before the worktree is removed, since a program still running in it
  // could write there or keep the folder busy.
  close_fixed_pane(run.st, run.callbacks.emit_agent_state, conflict_pane_id(run.mission));
  paineis::release_pane_terminal(run.st, run.callbacks.emit_agent_state, consolidation_pane_id(run.mission), true);
  const auto project = with_mission(run.st, run.mission, [](estado::OpenMission& open) { return open.project_path; });
  if (!project) return;
  auto removed = remove_integration_worktree(*project, run.mission);
  std::vector<maestro::MissionEffect> effects;
  {
    auto missions = run.st.open_missions.lock();
    const auto found = missions->missions.find(run.mission);
    if (found == missions->missions.end()) return;
    auto& open = found->second;
    // Forgotten even when the removal failed; the error itself is handled just below.
    open.integracao.reset();
    auto store = run.st.store.lock();
    // Only a mission on its way back to review gets the outcome as an event. In other states the
    // change is just saved, and a failed removal is logged and kept as the mission's error text.
    if (open.mission.estado == MissionState::voltando) {
      maestro::MissionEvent event = maestro::ev::back_to_review_done{};
      if (!removed) event = maestro::ev::operation_failed{removed.error().texto};
      effects = mission_apply(open, *store, std::move(event));
    } else {
      if (!removed) {
        log::warn(kLogTarget, "integração da missão {} não descartada: {}", run.mission, removed.error().texto);
        open.mission.erro = removed.error().texto;
      }
      save_logged(open, *store);
    }
  }
  run.queue_back(std::move(effects));
}

void perform_landing(EffectRun& run) {
  struct Landing {
    std::filesystem::path project;
    std::optional<std::string> target;
    std::string request;
  };
  const auto found = with_mission(run.st, run.mission, [](estado::OpenMission& open) -> std::optional<Landing> {
    if (open.mission.estado != MissionState::levando) return std::nullopt;
    return Landing{open.project_path, open.base_branch, open.pedido};
  });
  if (!found || !*found) return;
  const Landing& landing = **found;
  // A value is the reason not to land. The target is dereferenced below without a check of its
  // own, so this call has to refuse a mission that has none.
  if (auto refused = check_can_land(landing.project, landing.target, run.mission)) {
    return fail_step(run, std::move(*refused));
  }
  if (refused_for_repository_programs(run, landing.project)) return;
  auto landed = land_in_temporary_worktree(landing.project, run.mission, *landing.target, landing.request);
  if (!landed) return fail_step(run, landed.error().texto);
  if (const auto* done = std::get_if<git::Merged>(&*landed)) {
    // The commit is stored together with the event; the clean-up later takes its presence as the
    // sign that the mission landed.
    return feed_after(run, maestro::ev::landed{}, [&](estado::OpenMission& open) { open.merge_commit = done->commit; });
  }
  // No merge commit is recorded on a conflict; the rules get only the paths that clashed.
  feed(run, maestro::ev::landing_conflict{std::move(std::get<git::Conflicts>(*landed).paths)});
}

// Each task keeps the commit its branch stands at, before the clean-up
// deletes the branch, so the task's diff can still be shown. A branch
// already gone, from a clean-up that stopped half-way, keeps what it had.
void record_task_tips(EffectRun& run, const std::filesystem::path& project,
                      const std::map<std::uint32_t, std::string>& branches) {
  std::map<std::uint32_t, std::string> tips;
  for (const auto& [task, branch] : branches) {
    // The full ref name limits the lookup to branches, so a tag of the same name cannot be picked.
    // A branch that does not resolve is left out, and its earlier tip is not overwritten.
    if (auto tip = git::rev_parse_commit(project, "refs/heads/" + branch)) tips.emplace(task, std::move(*tip));
  }
  if (tips.empty()) return;
  (void)with_mission(run.st, run.mission, [&](estado::OpenMission& open) {
    // Runs under the missions lock, while the git lookups above ran without it.
    for (auto& [task, tip] : tips) open.tarefas_vivas[task].ponta = std::move(tip);
    save_logged(open, *run.st.store.lock());
    return true;
  });
}

void perform_cleanup(EffectRun& run) {
  struct Cleanup {
    std::vector<std::string> panes;
    std::filesystem::path project;
    std::optional<std::string> base_branch;
    std::map<std::uint32_t, std::string> branches;
    std::vector<std::string> own_branches;
    bool landed = false;
  };
  const auto found = with_mission(run.st, run.mission, [](estado::OpenMission& open) -> std::optional<Cleanup> {
    // A repeated or late effect finds another state here and deletes nothing.
    if (open.mission.estado != MissionState::limpando) return std::nullopt;
    Cleanup cleanup{{}, open.project_path, open.base_branch, {}, mission_branches(open), open.merge_commit.has_value()};
    for (const maestro::Task& task : open.mission.tarefas) {
      const auto runtime = open.tarefas_vivas.find(task.id());
      // A task without a runtime entry has neither pane nor branch recorded, so it adds nothing to
      // the lists.
      if (runtime == open.tarefas_vivas.end()) continue;
      if (runtime->second.painel) cleanup.panes.push_back(*runtime->second.painel);
      if (runtime->second.branch) cleanup.branches.emplace(task.id(), *runtime->second.branch);
    }
    return cleanup;
  });
  if (!found || !*found) return;
  // Terminals go first, because an agent still at work could write into a folder that is about to
  // be removed.
  for (const auto& pane : (*found)->panes) {
    if (run.st.pty.terminal_exists(pane))
      paineis::release_pane_terminal(run.st, run.callbacks.emit_agent_state, pane, false);
  }
  close_fixed_pane(run.st, run.callbacks.emit_agent_state, conflict_pane_id(run.mission));
  close_fixed_pane(run.st, run.callbacks.emit_agent_state, consolidation_pane_id(run.mission));
  record_task_tips(run, (*found)->project, (*found)->branches);
  // Before the branches go, so a task branch only that integration held gets
  // a kept tip of its own.
  if ((*found)->landed) {
    if (auto dropped = drop_replaced_integration_tip((*found)->project, run.mission); !dropped) {
      return fail_step(run, dropped.error().texto);
    }
  }
  auto report = cleanup_mission((*found)->project, run.mission, (*found)->base_branch, (*found)->own_branches);
  if (!report) return fail_step(run, report.error().texto);
  // The report is stored under the same hold as the event, so a mission is not seen as cleaned up
  // without the list of what was removed and kept.
  feed_after(run, maestro::ev::cleanup_done{}, [&](estado::OpenMission& open) { open.limpeza = std::move(*report); });
}

}  // namespace

// Of the effects handled here, only the adjustment, with its text, and the task merge, with its
// task number, pass data on; the other steps work from the mission alone.
void run_mission_effect(EffectRun& run, const maestro::MissionEffect& effect) {
  switch (effect.kind) {
    case EffectKind::prepare_integration: return prepare_integration(run);
    case EffectKind::start_consolidation_agent: return start_agent(run);
    case EffectKind::send_consolidation_resources: return type_consolidation_brief(run);
    case EffectKind::run_final_acceptance: return run_final_acceptance(run);
    case EffectKind::send_consolidation_adjustment: return send_adjustment(run, effect.texto);
    case EffectKind::integrate_task: return integrate_task(run, effect.tarefa);
    case EffectKind::open_conflict_agent: return open_conflict_shell(run);
    case EffectKind::leave_integration: return leave_integration(run);
    case EffectKind::perform_landing: return perform_landing(run);
    case EffectKind::perform_cleanup: return perform_cleanup(run);
    // The executor runs these itself or as a task's effects.
    case EffectKind::deliver_notice:
    case EffectKind::start_task:
    case EffectKind::send_prompt:
    case EffectKind::stop_task_agent:
    case EffectKind::run_acceptance:
    case EffectKind::send_adjustment:
    case EffectKind::save: return;
  }
}

}  // namespace morvik::missoes
