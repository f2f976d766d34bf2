/*
 * Turns the end of a consolidation into an event for its mission. One path reads the result the
 * agent left in the integration worktree, inspects the worktree when the agent says it is ready,
 * and applies a ready or blocked event. The other runs when the consolidation terminal ends and
 * works out whether the agent or the final acceptance ended. Mission data is copied under the
 * open_missions lock, judged without it, and looked up again before it is changed.
 */
#include "desktop/missoes/consolidacao/resultado_consolidacao.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/idioma.hpp"
#include "core/git/repositorio.hpp"
#include "desktop/missoes/consolidacao/consolidacao.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/git/trabalho_no_worktree.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;

// A copy of what the judgement needs, so that files and git can be read without holding the
// open_missions lock.
struct Awaited {
  std::filesystem::path worktree;
  std::string branch;
  std::string base_commit;
  std::optional<BaseCheck> base_check;
  std::vector<std::string> approved_branches;
  std::filesystem::path project;
};

// None when there is nothing to judge: no agent consolidation open, no integration worktree, or no
// base commit.
std::optional<Awaited> awaited_result(const estado::OpenMission& open) {
  const auto& m = open.mission;
  if (!maestro::agent_consolidation_open(m) || !open.integracao || !open.base_commit) return std::nullopt;
  Awaited awaited{open.integracao->worktree, open.integracao->branch, *open.base_commit, {}, {}, open.project_path};
  // The base is compared only when both its name and its recorded position are known; otherwise
  // that check is skipped.
  if (open.base_branch && open.integracao->base_ref) {
    awaited.base_check = BaseCheck{*open.base_branch, *open.integracao->base_ref};
  }
  for (const std::uint32_t id : maestro::approved_task_ids(m)) {
    if (auto branch = task_branch_name(open, id)) awaited.approved_branches.push_back(std::move(*branch));
  }
  return awaited;
}

std::string result_file_text(std::string_view pt, std::string_view en) {
  return fmt::format(fmt::runtime(is_english() ? en : pt), kConsolidacaoJson);
}

// head is filled only beside a ready event, and may be empty even then.
struct Decision {
  maestro::MissionEvent event;
  std::optional<std::string> head;
};

// None while the result is still to come.
std::optional<Decision> decide(const Awaited& awaited, bool agent_ended) {
  auto read = read_consolidation_result(awaited.worktree);
  // While the agent runs, an unreadable file counts as not there yet, as it may still be being
  // written. Once the agent has ended no better version will come, so it becomes invalid with its
  // reason. The text is copied into the new value before the assignment destroys the old one that
  // absent points into.
  if (const auto* absent = std::get_if<ResultAbsent>(&read); absent && absent->ilegivel && agent_ended) {
    read = ResultInvalid{*absent->ilegivel};
  }
  if (std::holds_alternative<ResultAbsent>(read)) {
    if (!agent_ended) return std::nullopt;
    // The agent is gone without a usable result: no file at all and a file that was left
    // incomplete get different messages.
    if (!file_present(awaited.worktree, kConsolidacaoJson)) {
      return Decision{maestro::ev::consolidation_blocked{
                          std::string(tr("o agente saiu sem resultado", "the agent exited without a result"))},
                      std::nullopt};
    }
    return Decision{maestro::ev::consolidation_blocked{result_file_text("{} incompleto", "{} is incomplete")},
                    std::nullopt};
  }
  if (const auto* invalid = std::get_if<ResultInvalid>(&read)) {
    return Decision{
        maestro::ev::consolidation_blocked{fmt::format(
            fmt::runtime(is_english() ? "invalid {}: {}" : "{} inválido: {}"), kConsolidacaoJson, invalid->texto)},
        std::nullopt};
  }
  const auto& result = std::get<ConsolidationResult>(read);
  // When the agent itself says it is not ready, its summary becomes the reason for the block and
  // the worktree is not inspected.
  if (!result.pronta) return Decision{maestro::ev::consolidation_blocked{result.resumo}, std::nullopt};
  // The agent's word is not enough: any problem found in the worktree turns a ready result into a
  // block.
  if (auto problem = check_integration_worktree(awaited.worktree, awaited.base_commit, awaited.approved_branches,
                                                task_excluded_paths(awaited.project), awaited.branch,
                                                awaited.base_check)) {
    return Decision{maestro::ev::consolidation_blocked{std::move(*problem)}, std::nullopt};
  }
  std::optional<std::string> head;
  // Failing to read the commit does not undo the ready result; head stays empty and the caller
  // leaves the recorded commit as it was.
  if (git::check_git_folder(awaited.worktree)) {
    if (auto commit = git::rev_parse_commit(awaited.worktree, "HEAD")) head = std::move(*commit);
  }
  return Decision{maestro::ev::consolidation_ready{result.resumo}, std::move(head)};
}

}  // namespace

void consolidation_result(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                          bool agent_ended) {
  std::vector<maestro::MissionEffect> effects;
  {
    // Held until the event is applied, so two calls for one mission cannot judge the same result
    // side by side. The second reads the mission as the first left it.
    const auto key = st.keyed_locks.acquire("consolidacao:" + std::to_string(mission));
    std::optional<Awaited> awaited;
    {
      auto missions = st.open_missions.lock();
      const auto found = missions->missions.find(mission);
      if (found == missions->missions.end()) return;
      // The inner block ends here to release the missions lock, since decide() runs git and would
      // hold up every other user of the missions.
      awaited = awaited_result(found->second);
    }
    if (!awaited) return;
    auto decision = decide(*awaited, agent_ended);
    if (!decision) return;
    auto missions = st.open_missions.lock();
    // Looked up again because the mission may have been closed while the lock was free.
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return;
    auto& open = found->second;
    if (decision->head && open.integracao) open.integracao->commit = std::move(decision->head);
    // An exit code left by an earlier final acceptance would pass for the
    // coming one's if the agent's own exit were taken for its end.
    if (std::holds_alternative<maestro::ev::consolidation_ready>(decision->event)) {
      discard_file(awaited->worktree, kAceiteCodigo);
    }
    auto store = st.store.lock();
    effects = mission_apply(open, *store, std::move(decision->event));
  }
  // Runs after the block above has released the mission's key and both locks.
  apply_mission_effects(st, callbacks, mission, std::move(effects));
}

// The agent and the final acceptance use the same pane, so an exit alone does not say which one
// ended. That is told from the mission's state, the exit code file and the mark kept in the pane's
// role.
void on_consolidation_pane_exit(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission) {
  const auto pane = consolidation_pane_id(mission);
  // Read once the acceptance's start is over, and before asking for the
  // terminal: once the acceptance is marked as started, its terminal exists
  // until it ends.
  bool acceptance_started = false;
  {
    const auto starting = st.keyed_locks.acquire(final_acceptance_start_key(mission));
    auto roles = st.pane_roles.lock();
    const auto found = roles->find(pane);
    if (found != roles->end()) {
      if (const auto* role = std::get_if<estado::ConsolidationPane>(&found->second)) {
        acceptance_started = role->final_acceptance_started;
      }
    }
  }
  // A terminal exists under this id, so the exit that was reported is not the end of what runs
  // there now.
  if (st.pty.terminal_exists(pane)) return;
  struct Seen {
    bool all_integrated = false;
    bool by_agent = false;
    std::optional<std::filesystem::path> worktree;
  };
  Seen seen;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found != missions->missions.end() && found->second.mission.estado == MissionState::consolidando) {
      const auto& m = found->second.mission;
      // With no task left as merely approved, everything is integrated and what remains is the
      // final acceptance.
      seen.all_integrated = !maestro::has_approved_task(m);
      seen.by_agent = maestro::agent_consolidation_open(m);
      if (found->second.integracao) seen.worktree = found->second.integracao->worktree;
    }
  }
  if (seen.all_integrated && seen.worktree) {
    const auto code = read_acceptance_exit_code(*seen.worktree);
    // No code and no acceptance started yet: the consolidation agent left on
    // its own just as its result was taken; the acceptance's end is to come.
    if (!code && !acceptance_started) return emit_mission_view(st, callbacks, mission);
    close_cut_off_runs(*seen.worktree);
    // code may be empty here when the acceptance had started but left no exit code; the event
    // carries that on, together with whether the output was blank.
    return feed_and_apply(st, callbacks, mission,
                          maestro::ev::final_acceptance_result{code, acceptance_output_is_blank(*seen.worktree)});
  }
  // The agent has ended, so a missing or incomplete result now blocks the consolidation instead of
  // being waited for.
  if (seen.by_agent && seen.worktree) consolidation_result(st, callbacks, mission, true);
  emit_mission_view(st, callbacks, mission);
}

}  // namespace morvik::missoes
