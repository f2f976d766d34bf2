#pragma once
// A mission between its request and a ready plan: the planning's start (the
// project's ignore lines, the request's attachments, the planner prompt), the
// watch over the plan file the maestro writes, the judging of each plan, a
// replanning, and the maestro's failures. Everything here works on a held
// `OpenMission` under the missions and store locks and answers texts; typing
// into panes and telling the UI belong to the callers.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"
#include "core/maestro/task_types.hpp"
#include "core/store/store.hpp"
#include "desktop/estado/missao_aberta.hpp"

namespace morvik::missoes {

using estado::OpenMission;

// "<project>/.morvik/missoes/<id>/plano.json".
std::filesystem::path plan_file_path(const OpenMission& mission);

// Moves plano.json aside as plano.anterior.json (replacing an older one); no
// plan file is success.
Resultado<void> keep_previous_plan(const OpenMission& mission);

// Rewrites the plan file from the mission's plan (indented, keys sorted,
// tasks by `ordem`) through a temporary file, so a crash never leaves a cut
// plan behind that a replanning would keep as the previous one.
Resultado<void> write_plan_file(const std::filesystem::path& plan_file, const OpenMission& mission);

// Starts planning the request (the mission's current attachments when
// `anexos` is none) with the maestro in `pane`; gives the planner prompt.
// The planner prompt of the request the mission plans, as its maestro was
// first given it, with the project's task types. Runs git.
Resultado<std::string> planner_prompt(const OpenMission& mission, const std::vector<maestro::TipoTarefa>& types);

Resultado<std::string> create_mission_plan(store::Store& store, OpenMission& mission, std::string_view pedido,
                                           const std::optional<std::vector<std::string>>& anexos, AgentKind agente,
                                           const std::string& pane);

// Moves the draft attachments into the mission's request folder, all or
// none; gives their new paths in the same order.
Resultado<std::vector<std::string>> move_mission_attachments(const std::filesystem::path& project, std::int64_t mission,
                                                             const std::vector<std::string>& anexos);

namespace plan_reload {
struct Unchanged {};
struct Changed {};
// The first invalid plan, to be typed into the maestro's pane.
struct Feedback {
  std::string text;
};
}  // namespace plan_reload
using PlanReload = std::variant<plan_reload::Unchanged, plan_reload::Changed, plan_reload::Feedback>;

// One pass of the plan watch over a planning mission at monotonic `now`: a
// content is judged at its third read in a row, once; a JSON text cut short
// never is.
PlanReload reload_plan_file(store::Store& store, OpenMission& mission, std::chrono::steady_clock::time_point now);

// Judges a plan content: a valid one makes the plan ready, the first invalid
// one gives the feedback prompt, a later one becomes the mission's error and
// drops its maestro pane. The error is a failed save.
Resultado<std::optional<std::string>> validate_maestro_plan(store::Store& store, OpenMission& mission,
                                                            std::string_view content);

// Takes a ready plan back to planning with the user's comment; gives the
// replanning prompt.
Resultado<std::string> replan_mission(store::Store& store, OpenMission& mission, std::string_view comentario);

// True when `pane` was the planning maestro and the mission now says it left.
Resultado<bool> maestro_exited_without_plan(store::Store& store, OpenMission& mission, const std::string& pane);

// A maestro that could not start: the text goes into `erro` and a planning
// mission forgets its maestro pane.
Resultado<void> record_mission_error(store::Store& store, OpenMission& mission, const std::string& text);

std::vector<maestro::TipoTarefa> project_task_types(store::Store& store, const std::filesystem::path& project);

// The lines of a `status --porcelain` output outside the program's ".morvik/".
std::vector<std::string> outside_status_lines(std::string_view status);

}  // namespace morvik::missoes
