#pragma once
// The plan as the user edited it: turned back into planned tasks, checked as
// a plan from the maestro is, made the mission's plan and written back to
// its plan file.
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/maestro/mission.hpp"
#include "core/store/store.hpp"
#include "desktop/estado/missao_aberta.hpp"
#include "desktop/missoes/dados/registros.hpp"

namespace morvik::missoes {

// Replaces a `plano_pronto` mission's plan, keeping the final acceptance
// command when none is given and the resources when none are sent. The held
// mission changes only once the store took it; a plan file that cannot be
// rewritten afterwards is only logged.
Resultado<void> save_edited_plan(store::Store& store, estado::OpenMission& mission, const std::vector<TaskView>& edited,
                                 const std::optional<std::string>& aceite_final,
                                 const std::optional<std::vector<maestro::Recurso>>& recursos);

// One planned task per edited one, in the order received; what the editor
// left out (attachments, and resource names when no resources were sent)
// comes from the mission's task with the same id.
std::vector<maestro::PlannedTask> build_edited_tasks(const std::vector<TaskView>& edited,
                                                     const estado::OpenMission& mission, bool resources_sent);

// Each text trimmed, repeats dropped, in order of first appearance.
std::vector<std::string> trimmed_unique_strings(const std::vector<std::string>& texts);

}  // namespace morvik::missoes
