/*
 * Commands for landing an open mission and choosing its target branch. Each looks the mission up
 * under the open_missions lock. Landing and listing copy out the paths they need and release the
 * lock before running git, while a change of target keeps the missions and the store locked, in
 * that order, until the new target is saved. mission_merge_final runs the refusals first and then
 * hands the landing over as a mission event.
 */
#include "desktop/missoes/git/levar_comandos.hpp"

#include <filesystem>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/maestro/mission_event.hpp"
#include "desktop/missoes/git/levar.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

namespace morvik::missoes {
namespace {

std::string not_integrated_text() {
  return std::string(tr("a missão não está integrada", "the mission is not integrated"));
}

// Changes the target of a consolidated mission, then reports the view.
template <class Change>
Resultado<MissionView> change_target(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                                     Change&& change) {
  {
    // The missions are locked before the store, and code that needs both must keep that order to
    // avoid a deadlock. The state is tested under the same lock as the change, so the mission
    // cannot leave `consolidada` in between.
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    auto store = st.store.lock();
    if (found->second.mission.estado != maestro::MissionState::consolidada) return falha(not_integrated_text());
    if (auto changed = change(*store, found->second); !changed) return std::unexpected(changed.error());
  }
  // Both locks were released at the end of the block, so building the view and running the
  // callback do not hold them.
  auto view = view_or_not_open(st, mission);
  if (view) callbacks.mission_changed(*view);
  return view;
}

}  // namespace

Resultado<MissionView> mission_merge_final(estado::AppState& st, const MissionCallbacks& callbacks,
                                           std::int64_t mission) {
  std::filesystem::path project;
  std::optional<std::string> target;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    if (found->second.mission.estado != maestro::MissionState::consolidada) return falha(not_integrated_text());
    project = found->second.project_path;
    target = found->second.base_branch;
  }
  std::error_code error;
  // Resolves links and relative parts, so two spellings of one project folder give the same key.
  // If the path cannot be resolved, it is used as stored.
  auto key = std::filesystem::canonical(project, error);
  if (error) key = project;
  // Claimed before the checks, so that two missions of one project do not both pass them and then
  // merge into the same repository. The second is refused at once and does not wait.
  const auto claimed = st.landing_paths.claim(key);
  if (!claimed) {
    return falha(tr("outra missão deste projeto está sendo levada para main; aguarde terminar",
                    "another mission in this project is being merged into main; wait for it to finish"));
  }
  // The checks' own status would already start the filters the repository names.
  if (auto refused = paineis::repository_programs_refusal(st, project)) {
    // The callback is optional, and asking does not resume the landing: this call is refused
    // either way and has to be made again after the answer.
    if (callbacks.ask_project_commands) callbacks.ask_project_commands(st, project);
    return falha(std::move(*refused));
  }
  if (auto refused = check_can_land(project, target, mission)) return falha(std::move(*refused));
  // The missions lock was released before the checks, so the state read earlier may be out of
  // date; the event carries the same refusal text for that case.
  return dispatch_mission_event(st, callbacks, mission, maestro::ev::land{}, not_integrated_text(), true);
}

Resultado<std::vector<std::string>> missao_branches_destino(estado::AppState& st, std::int64_t mission) {
  std::filesystem::path project;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return falha(mission_not_open_text());
    project = found->second.project_path;
  }
  return target_branches(project);
}

Resultado<MissionView> missao_destino_levar(estado::AppState& st, const MissionCallbacks& callbacks,
                                            std::int64_t mission, const std::string& branch) {
  return change_target(st, callbacks, mission, [&](store::Store& store, estado::OpenMission& open) {
    return set_target_branch(store, open, branch);
  });
}

Resultado<MissionView> missao_destino_novo(estado::AppState& st, const MissionCallbacks& callbacks,
                                           std::int64_t mission, const std::string& name) {
  return change_target(st, callbacks, mission, [&](store::Store& store, estado::OpenMission& open) {
    return create_target_branch(store, open, name);
  });
}

// Best effort, with nothing returned: a mission that is not open is ignored, and a removal that
// fails is only logged.
void discard_landing_worktree(estado::AppState& st, std::int64_t mission) {
  std::filesystem::path project;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return;
    project = found->second.project_path;
  }
  if (auto removed = remove_landing_worktree(project, mission); !removed) {
    log::warn("app_lib::commands", "worktree temporário da missão {} não removido: {}", mission, removed.error().texto);
  }
}

}  // namespace morvik::missoes
