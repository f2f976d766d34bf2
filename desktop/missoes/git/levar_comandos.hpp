#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"

// The user's side of landing a consolidated mission on its target branch.
namespace morvik::missoes {

// Lands the mission. One landing at a time per project folder, whatever the
// spelling of its path: a second one is refused at once.
Resultado<MissionView> mission_merge_final(estado::AppState& st, const MissionCallbacks& callbacks,
                                           std::int64_t mission);

// The branches the mission may land on; in any state.
Resultado<std::vector<std::string>> missao_branches_destino(estado::AppState& st, std::int64_t mission);

// Makes an existing branch, or a new one at the mission's base commit, the
// target of a consolidated mission.
Resultado<MissionView> missao_destino_levar(estado::AppState& st, const MissionCallbacks& callbacks,
                                            std::int64_t mission, const std::string& branch);
Resultado<MissionView> missao_destino_novo(estado::AppState& st, const MissionCallbacks& callbacks,
                                           std::int64_t mission, const std::string& name);

// Removes the mission's temporary landing worktree; a failure is logged.
void discard_landing_worktree(estado::AppState& st, std::int64_t mission);

}  // namespace morvik::missoes
