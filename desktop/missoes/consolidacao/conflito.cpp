/*
 * Finishes or gives up a merge that stopped on conflicts, either while integrating a task or while
 * landing the mission. Both operations first claim the mission, then copy what they need from its
 * state into a ConflictContext, so that git runs without the open-missions lock. Continue ends in
 * record_resolution, which stores the commit and feeds the event that moves the mission on, unless
 * the interrupted merge turns out to have been aborted. Abort undoes the merge before it touches
 * the shell or the mission state.
 */
#include "desktop/missoes/consolidacao/conflito.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/idioma.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/consolidacao/consolidacao.hpp"
#include "desktop/missoes/consolidacao/integracao.hpp"
#include "desktop/missoes/dados/paineis_da_missao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/git/acerto_de_merge.hpp"
#include "desktop/missoes/git/levar_comandos.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/tarefa/lancamento_tarefa.hpp"
#include "desktop/missoes/tarefa/task_completion.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;

// Snapshot of the conflict taken under the lock; `final` tells a landing merge from a task
// integration and decides which clean-up and which commit field apply.
struct ConflictContext {
  std::filesystem::path folder;
  std::string branch;
  bool final = false;
  bool abort_untouched = false;  // an integration merge of a mission without consolidation
  std::vector<std::string> recorded;
};

std::string operation_running_text() {
  return std::string(
      tr("já há uma operação no conflito em andamento", "there is already an operation in progress on the conflict"));
}

std::string not_in_conflict_text() {
  return std::string(tr("a missão não está num conflito", "the mission is not in a conflict"));
}

// Fails unless the mission is open and in one of the two conflict states, so both operations use
// it as their precondition check.
Resultado<ConflictContext> conflict_context(estado::AppState& st, std::int64_t mission) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return falha(mission_not_open_text());
  const auto& open = found->second;
  const auto& m = open.mission;
  // Landing merges the mission's integration branch in the landing folder; it names no conflicting
  // files and does not ask for untouched merges to be aborted.
  if (m.estado == MissionState::conflito_final) {
    return ConflictContext{estado::landing_folder(open.project_path, mission, open.base_branch),
                           integration_branch_name(mission),
                           true,
                           false,
                           {}};
  }
  if (m.estado != MissionState::conflito_integracao) return falha(not_in_conflict_text());
  std::optional<std::string> branch;
  if (m.conflito && m.conflito->tarefa && maestro::mission_task(m, *m.conflito->tarefa) != nullptr) {
    branch = task_branch_name(open, *m.conflito->tarefa);
  }
  // Covers a missing conflict record, a conflict without a task, a task the mission does not know
  // and a task without a branch name. Past this point `m.conflito` is set, which the dereference
  // below needs.
  if (!branch) return falha(tr("tarefa do conflito desconhecida", "conflict task unknown"));
  return ConflictContext{estado::conflict_folder(open), *branch, false, !m.consolidacao.has_value(),
                         m.conflito->arquivos};
}

void close_conflict_shell(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission) {
  close_fixed_pane(st, callbacks.emit_agent_state, conflict_pane_id(mission));
}

// Shared ending of the paths in Continue that have a commit. The shell closes first, and a landing
// worktree is discarded before the lock is taken, as the commit already exists by then.
Resultado<MissionView> record_resolution(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                                         const ConflictContext& context, const std::string& commit) {
  close_conflict_shell(st, callbacks, mission);
  if (context.final) discard_landing_worktree(st, mission);
  std::vector<maestro::MissionEffect> effects;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    // The mission may have been closed while git ran, so it is looked up again; in that case
    // nothing is recorded.
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    auto& open = found->second;
    // The commit must be stored before the event is applied, so that the mission moves on with it
    // in place.
    if (context.final) {
      open.merge_commit = commit;
    } else if (open.integracao) {
      open.integracao->commit = commit;
    }
    auto store = st.store.lock();
    effects = mission_apply(open, *store, maestro::ev::conflict_resolved{});
  }
  // Both locks are released here; the view goes out before the effects run.
  emit_mission_view(st, callbacks, mission);
  apply_mission_effects(st, callbacks, mission, std::move(effects));
  return view_or_not_open(st, mission);
}

}  // namespace

Resultado<MissionView> mission_conflict_continue(estado::AppState& st, const MissionCallbacks& callbacks,
                                                 std::int64_t mission) {
  // Kept in a named local so that the claim lasts until the function returns; a second Continue or
  // Abort for the same mission fails meanwhile.
  const auto claimed = st.conflict_ops.claim(mission);
  if (!claimed) return falha(operation_running_text());
  auto context = conflict_context(st, mission);
  if (!context) return std::unexpected(context.error());
  if (!context->final) {
    auto finished = finish_interrupted_merge(context->folder, context->abort_untouched, context->recorded);
    if (!finished) return std::unexpected(finished.error());
    // An aborted merge leaves no commit to record, so the mission is handed to the consolidation
    // agent instead.
    if (std::holds_alternative<Aborted>(*finished)) {
      close_conflict_shell(st, callbacks, mission);
      feed_and_apply(st, callbacks, mission, maestro::ev::use_consolidation_agent{});
      return view_or_not_open(st, mission);
    }
    // The merge already has its commit, so committing again below is skipped; other outcomes fall
    // through to it.
    if (const auto* done = std::get_if<Concluded>(&*finished)) {
      return record_resolution(st, callbacks, mission, *context, done->commit);
    }
  }
  auto commit = continue_conflicted_merge(context->folder, context->branch);
  if (!commit) return std::unexpected(commit.error());
  return record_resolution(st, callbacks, mission, *context, *commit);
}

Resultado<MissionView> mission_conflict_abort(estado::AppState& st, const MissionCallbacks& callbacks,
                                              std::int64_t mission) {
  const auto claimed = st.conflict_ops.claim(mission);
  if (!claimed) return falha(operation_running_text());
  auto context = conflict_context(st, mission);
  if (!context) return std::unexpected(context.error());
  // On failure the shell stays open and the mission stays in its conflict state, so the user can
  // still work on the merge or retry.
  if (auto failed = abort_merge_if_any(context->folder)) return falha(std::move(*failed));
  close_conflict_shell(st, callbacks, mission);
  if (context->final) discard_landing_worktree(st, mission);
  return dispatch_mission_event(st, callbacks, mission, maestro::ev::abort_conflict{}, not_in_conflict_text(), false);
}

}  // namespace morvik::missoes
