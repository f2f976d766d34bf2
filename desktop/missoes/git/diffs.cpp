/*
 * Answers what a mission or one of its tasks changed, as a summary or as a single file. Each
 * public function first finds the folder, base and head, then hands them to a shared helper that
 * passes on a lookup error or asks git for the diff. The lookup copies what it needs while the
 * open missions are locked and runs its branch checks after that. When the branch is gone, the
 * head becomes a commit or ref kept from before.
 */
#include "desktop/missoes/git/diffs.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "core/base/idioma.hpp"
#include "core/git/branches.hpp"
#include "core/git/repositorio.hpp"
#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/missoes/git/task_diff.hpp"
#include "desktop/missoes/motor/motor.hpp"

namespace morvik::missoes {
namespace {

// The repository folder and the two revisions, copied out of the mission.
struct DiffRefs {
  std::filesystem::path folder;
  std::string base;
  std::string head;
};

// The integration branch while it lives; once the cleanup after landing has
// deleted it, the integration commit the mission recorded.
Resultado<DiffRefs> mission_diff_refs(estado::AppState& st, std::int64_t mission) {
  DiffRefs refs;
  std::optional<std::string> recorded;
  {
    // The block ends before the branch check below, so the lock is not held while git runs.
    // Whatever is needed later has to be copied out here.
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    const auto& open = found->second;
    if (!open.integracao) {
      return falha(tr("a missão ainda não foi integrada", "the mission has not been integrated yet"));
    }
    if (!open.base_commit) return falha(tr("a missão não tem commit base", "the mission has no base commit"));
    refs = DiffRefs{open.project_path, *open.base_commit, open.integracao->branch};
    recorded = open.integracao->commit;
  }
  // The branch wins while it exists. With no recorded commit the branch name is kept as it is, and
  // the diff call gets it even if the branch is gone.
  if (recorded && !git::branch_exists(refs.folder, refs.head)) refs.head = std::move(*recorded);
  return refs;
}

// The task's branch while it lives; once the clean-up has deleted it, the
// commit it stood at then, or, for a clean-up that recorded none, the tip it
// kept aside.
Resultado<DiffRefs> task_diff_refs(estado::AppState& st, std::int64_t mission, std::uint32_t task) {
  DiffRefs refs;
  std::optional<std::string> tip;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    // Called under the lock because it reads the mission in place; the strings it returns are then
    // moved into `refs`.
    auto task_refs = task_diff_base(found->second, task);
    if (!task_refs) return std::unexpected(task_refs.error());
    refs = DiffRefs{found->second.project_path, std::move(task_refs->base), std::move(task_refs->branch)};
    tip = std::move(task_refs->tip);
  }
  if (git::branch_exists(refs.folder, refs.head)) return refs;
  // The recorded tip is tried before the kept ref, and each must still resolve to a commit. The
  // ref name is built from the branch name before `refs.head` can change. The loop copies each
  // candidate because a braced list has const elements, which could not be moved from.
  for (auto candidate : {tip, std::optional(kept_tip_ref(mission, refs.head))}) {
    if (candidate && git::rev_parse_commit(refs.folder, *candidate)) {
      refs.head = std::move(*candidate);
      return refs;
    }
  }
  // No candidate was taken, so `refs.head` still holds the branch name for the message.
  return falha(
      fmt::format(fmt::runtime(tr("o branch {} da tarefa foi apagado e o que ela mudou não pode mais ser mostrado",
                                  "the task's branch {} was deleted and what the task changed can no longer be shown")),
                  refs.head));
}

// Takes the lookup result whole, so the callers need no error check of their own.
Resultado<git::DiffSummary> summary_of(Resultado<DiffRefs> refs) {
  if (!refs) return std::unexpected(refs.error());
  return git::branch_diff_files(refs->folder, refs->base, refs->head);
}

Resultado<git::FileDiff> file_of(Resultado<DiffRefs> refs, const std::string& path) {
  if (!refs) return std::unexpected(refs.error());
  return git::file_diff_stats(refs->folder, refs->base, refs->head, path);
}

}  // namespace

Resultado<git::DiffSummary> mission_diff(estado::AppState& st, std::int64_t mission) {
  return summary_of(mission_diff_refs(st, mission));
}

Resultado<git::FileDiff> mission_diff_file(estado::AppState& st, std::int64_t mission, const std::string& path) {
  return file_of(mission_diff_refs(st, mission), path);
}

Resultado<git::DiffSummary> task_diff(estado::AppState& st, std::int64_t mission, std::uint32_t task) {
  return summary_of(task_diff_refs(st, mission, task));
}

Resultado<git::FileDiff> task_diff_file(estado::AppState& st, std::int64_t mission, std::uint32_t task,
                                        const std::string& path) {
  return file_of(task_diff_refs(st, mission, task), path);
}

}  // namespace morvik::missoes
