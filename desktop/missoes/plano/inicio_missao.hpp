#pragma once
// Starting a mission whose plan is ready: the plan checked once more, the
// project folder judged for the user's uncommitted work, the base commit and
// branch taken, and the rules' start applied and saved.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/maestro/mission_event.hpp"
#include "core/store/store.hpp"
#include "desktop/estado/missao_aberta.hpp"

namespace morvik::missoes {

// What a started mission leaves to its caller: the effects to execute and
// the maestro's pane to close.
struct MissionStart {
  std::vector<maestro::MissionEffect> effects{};
  std::optional<std::string> painel_maestro{};
};

// The text `execute_mission` answers, in every UI language, when the project
// holds the user's uncommitted work and the start was not forced.
inline constexpr std::string_view kDirty = "dirty";

// Moves a `plano_pronto` mission to `executando`; the held mission changes
// only once the store took it.
Resultado<MissionStart> execute_mission(store::Store& store, estado::OpenMission& mission, bool force);

// The project file's `paralelo`, or 3 when it has none or cannot be read.
std::uint32_t project_parallel_limit(const std::filesystem::path& project);

// Each task's plan, in task order.
std::vector<maestro::PlannedTask> plan_tasks_snapshot(const std::vector<maestro::Task>& tasks);

}  // namespace morvik::missoes
