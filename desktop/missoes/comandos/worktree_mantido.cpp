/*
 * Removes a worktree that a mission's clean-up kept, in three stages: the request is checked and
 * its data copied out under the open-missions lock, the git removal runs on that copy after the
 * lock is released, and the outcome is written back under a fresh lock. Since the mission can
 * change between the stages, the write-back looks up both the mission and the kept entry again
 * instead of relying on the first lookup. The path string identifies the entry throughout.
 */
#include "desktop/missoes/comandos/worktree_mantido.hpp"

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/git/limpeza.hpp"
#include "desktop/missoes/tarefa/task_completion.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;

// Holds copies rather than references, because the git removal reads them after the lock that
// guards the mission is gone.
struct KeptWorktree {
  std::filesystem::path project;
  std::optional<std::string> base_branch;
  std::vector<std::string> branches;
  estado::Mantido kept;
};

// Matches the path exactly and gives the end iterator when nothing matches, so callers compare
// before they dereference.
std::vector<estado::Mantido>::iterator find_kept(estado::Limpeza& report, const std::string& caminho) {
  return std::ranges::find(report.mantidos, caminho, &estado::Mantido::caminho);
}

Resultado<KeptWorktree> kept_worktree(estado::AppState& st, std::int64_t id, const std::string& caminho) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(id);
  if (found == missions->missions.end()) return falha(mission_not_open_text());
  auto& open = found->second;
  if (open.mission.estado != MissionState::concluida && open.mission.estado != MissionState::cancelada) {
    return falha(tr("só dá para remover um worktree de uma missão concluída ou cancelada",
                    "a worktree can only be removed from a completed or canceled mission"));
  }
  // Without a clean-up record the iterator is only a placeholder; the condition below tests the
  // record first, so the placeholder is not compared.
  const auto kept = open.limpeza ? find_kept(*open.limpeza, caminho) : std::vector<estado::Mantido>::iterator{};
  if (!open.limpeza || kept == open.limpeza->mantidos.end()) {
    return falha(
        tr("a limpeza da missão não manteve esse worktree", "the mission's clean-up did not keep that worktree"));
  }
  return KeptWorktree{open.project_path, open.base_branch, mission_branches(open), *kept};
}

// The clean-up's record after the removal, saved before it replaces the held
// one. A record changed meanwhile (a clean-up ran again) is left as it is.
void record_removal(estado::AppState& st, std::int64_t id, const std::string& caminho,
                    const RemocaoDoMantido& removal) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(id);
  if (found == missions->missions.end() || !found->second.limpeza) return;
  auto copy = found->second;
  const auto kept = find_kept(*copy.limpeza, caminho);
  if (kept == copy.limpeza->mantidos.end()) return;
  // When `ainda` is set the worktree stayed, and its refreshed entry takes the place of the old
  // one.
  if (removal.ainda) {
    *kept = *removal.ainda;
  } else {
    copy.limpeza->mantidos.erase(kept);
    copy.limpeza->removidos.push_back(caminho);
    if (removal.branch) copy.limpeza->branches_apagados.push_back(*removal.branch);
  }
  // A failed save is logged and leaves the held mission with its old entry; the caller's answer
  // does not depend on it.
  if (auto saved = save_mission(copy, *st.store.lock()); !saved) {
    log::warn(kAlvoLogMissoes, "missão {} não gravada: {}", id, saved.error().texto);
    return;
  }
  found->second = std::move(copy);
}

}  // namespace

Resultado<MissionView> mission_remove_kept_worktree(estado::AppState& st, const MissionCallbacks& callbacks,
                                                    std::int64_t id, const std::string& caminho) {
  const auto found = kept_worktree(st, id, caminho);
  if (!found) return std::unexpected(found.error());
  const auto removal = remove_kept_worktree(found->project, id, found->kept, found->base_branch, found->branches);
  if (!removal) return std::unexpected(removal.error());
  record_removal(st, id, caminho, *removal);
  // Emitted before the answer is chosen, so the page also gets the updated record when the removal
  // is refused below.
  emit_mission_view(st, callbacks, id);
  if (removal->ainda) {
    return falha(tr("o worktree mudou depois da limpeza; confira o que ele guarda agora",
                    "the worktree changed after the clean-up; check what it holds now"));
  }
  return view_or_not_open(st, id);
}

}  // namespace morvik::missoes
