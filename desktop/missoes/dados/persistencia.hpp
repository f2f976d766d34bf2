#pragma once
// Open missions against the store: built from their rows at start, written
// back after every change, with the mission's board rewritten beside it.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"
#include "core/coordenacao/quadro.hpp"
#include "core/maestro/mission_event.hpp"
#include "core/store/store.hpp"
#include "desktop/estado/missao_aberta.hpp"

namespace morvik::missoes {

using estado::MissionRegistry;
using estado::OpenMission;

// Warnings of the mission code go under this target.
inline constexpr std::string_view kLogTarget = "app_lib::missions";

// The missions still shown, each built from its rows; what cannot be built is
// left out (with a warning) and stays in the store for the next start.
MissionRegistry load_missions(store::Store& store);

// The one place where stored rows become a mission.
Resultado<OpenMission> build_open_mission(const store::LoadedMission& rows, const store::ProjectRef& project);

// Creates the mission row of a new mission in the project (a repository with
// a commit), in planning with its tab open and the maestro agent the project
// or the global setting names, and returns it as it will be held.
Resultado<OpenMission> reload_created_mission(store::Store& store, const store::ProjectRef& project);

// The rows to store: the mission row and one task row per task, plan order;
// an error when a value in them cannot be written.
Resultado<std::pair<store::MissionRow, std::vector<store::TaskRow>>> open_mission_rows(const OpenMission& mission);

// Stamps the tasks whose state changed, stores the mission and its tasks in
// one transaction, then refreshes its board. A failed save leaves the mission
// marked for the next watcher pass, so a change kept in memory reaches the
// store even when its caller only logs the failure.
Resultado<void> save_mission(OpenMission& mission, store::Store& store);
// The same with the time given (whole seconds since the epoch).
Resultado<void> save_mission_at(OpenMission& mission, store::Store& store, std::int64_t now);

// Runs the rules on the event and saves once when they ask for it (a failed
// save is only logged); every effect comes back, the save included.
std::vector<maestro::MissionEffect> mission_apply(OpenMission& mission, store::Store& store,
                                                  maestro::MissionEvent event);

// The board of a running mission, rewritten with its stale task lines
// removed; nothing while planning.
void write_mission_board(OpenMission& mission, std::int64_t now);
coordenacao::Quadro montar_quadro(const OpenMission& mission, std::int64_t now);

// "claude", "codex", "antigravity", "opencode"; else "agente desconhecido: {}".
Resultado<AgentKind> parse_agent_kind(std::string_view text);

// Both split into the same components, repeated and trailing separators aside.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the task's line belongs on the board now.
bool task_on_board(const maestro::Mission& mission, const maestro::Task& task);

}  // namespace morvik::missoes
