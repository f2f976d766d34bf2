#pragma once
// Closing a mission's tab: a mission still under way is cancelled, the tab is
// marked closed, and the caller learns which panes belong to the mission so
// that it can close them.
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/store/store.hpp"
#include "desktop/estado/missao_aberta.hpp"

namespace morvik::missoes {

// The panes to close, in order: the maestro's and the tasks' (by `ordem`) of
// a mission it cancelled, the conflict shell, the consolidation pane. The
// held mission changes only once the store took it.
Resultado<std::vector<std::string>> close_mission(store::Store& store, estado::OpenMission& mission);

}  // namespace morvik::missoes
