/*
 * Settles the integration merges a restart finds unfinished and turns each result into a mission
 * event. The jobs are copied out of the missions under their lock, a worker settles them with that
 * lock free, and the results wait in a shared queue until a later call drains it and applies them.
 * The queue is held by shared pointer, so the worker needs no reference to the application state.
 */
#include "desktop/missoes/motor/desfechos_de_merge.hpp"

#include <filesystem>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/log.hpp"
#include "core/base/thread_body.hpp"
#include "desktop/estado/pastas_da_missao.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/git/acerto_de_merge.hpp"
#include "desktop/missoes/motor/efeitos.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;

// All the worker needs to know of one merge, held by value because the worker cannot look the
// mission up.
struct InterruptedMerge {
  std::filesystem::path folder;
  std::int64_t mission = 0;
  bool without_consolidation = false;
  std::vector<std::string> recorded{};
};

estado::InterruptedMergeOutcome as_outcome(const MergeFinish& finish) {
  if (const auto* done = std::get_if<Concluded>(&finish)) return estado::MergeConcluded{done->commit};
  if (std::holds_alternative<Aborted>(finish)) return estado::MergeAborted{};
  return estado::MergeNothingToDo{};
}

void settle(std::vector<InterruptedMerge> jobs, std::shared_ptr<estado::MergeOutcomeQueue> inbox) {
  for (const auto& job : jobs) {
    // The recorded files keep a resolution the user had begun from being
    // thrown away by the abort.
    auto finished = finish_interrupted_merge(job.folder, job.without_consolidation, job.recorded);
    estado::MergeOutcome outcome{job.mission, {}};
    if (finished) {
      outcome.result = as_outcome(*finished);
    } else {
      // A failure travels on as text instead of ending the loop, so the remaining merges are still
      // settled.
      outcome.result = std::unexpected(finished.error().texto);
    }
    inbox->lock()->push_back(std::move(outcome));
  }
}

}  // namespace

std::set<std::int64_t> start_restart_merge_worker(estado::AppState& st) {
  std::vector<InterruptedMerge> jobs;
  std::shared_ptr<estado::MergeOutcomeQueue> inbox;
  {
    auto missions = st.open_missions.lock();
    inbox = missions->inbox;
    for (const auto& [id, open] : missions->missions) {
      if (open.mission.estado != MissionState::conflito_integracao) continue;
      InterruptedMerge job{.folder = open.integracao ? std::filesystem::path(open.integracao->worktree)
                                                     : estado::integration_worktree_path(open.project_path, id),
                           .mission = id,
                           .without_consolidation = !open.mission.consolidacao.has_value()};
      if (open.mission.conflito) job.recorded = open.mission.conflito->arquivos;
      jobs.push_back(std::move(job));
    }
  }
  std::set<std::int64_t> taken;
  // Collected before the jobs move into the thread, since the vector cannot be relied on after
  // that.
  for (const auto& job : jobs) taken.insert(job.mission);
  if (!jobs.empty()) {
    std::thread([jobs = std::move(jobs), inbox = std::move(inbox)]() mutable {
      run_thread_body("app_lib::missoes", "dos merges da retomada", [&] { settle(std::move(jobs), std::move(inbox)); });
    }).detach();
  }
  return taken;
}

void apply_merge_outcomes(estado::AppState& st, const MissionCallbacks& callbacks) {
  // The missions lock is let go at the end of this statement, so it is not held while the queue is
  // locked.
  std::shared_ptr<estado::MergeOutcomeQueue> inbox = st.open_missions.lock()->inbox;
  // Swaps the whole queue for an empty one under a single hold: no outcome is applied twice, and
  // one that arrives later waits for the next call.
  std::vector<estado::MergeOutcome> entries = std::exchange(*inbox->lock(), {});
  for (auto& entry : entries) {
    std::vector<maestro::MissionEffect> effects;
    {
      auto missions = st.open_missions.lock();
      const auto found = missions->missions.find(entry.mission);
      if (found == missions->missions.end() || found->second.mission.estado != MissionState::conflito_integracao) {
        continue;
      }
      auto& open = found->second;
      auto store = st.store.lock();
      // Stays as it is for a merge that could not be settled and for one with nothing to do; the
      // other two results replace it below.
      maestro::MissionEvent event = maestro::ev::resume{};
      if (!entry.result) {
        log::warn("app_lib::commands", "conflito da integração da missão {} não conferido: {}", entry.mission,
                  entry.result.error().texto);
      } else if (const auto* done = std::get_if<estado::MergeConcluded>(&*entry.result)) {
        if (open.integracao) open.integracao->commit = done->commit;
        event = maestro::ev::conflict_resolved{};
      } else if (std::holds_alternative<estado::MergeAborted>(*entry.result)) {
        event = maestro::ev::use_consolidation_agent{};
      }
      effects = mission_apply(open, *store, std::move(event));
    }
    // Runs after both locks are released, because the effects take the missions lock again
    // themselves.
    apply_mission_effects(st, callbacks, entry.mission, std::move(effects));
  }
}

}  // namespace morvik::missoes
