#pragma once
// The commands that take a mission from a ready plan into execution and
// around it: saving the edited plan, starting it, asking whether one can start in a project,
// rewriting its acceptance commands, and closing its tab alone or with its
// project's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/json.hpp"
#include "core/git/repositorio.hpp"
#include "desktop/comandos/comandos.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/dados/registros.hpp"
#include "desktop/missoes/motor/motor.hpp"

namespace morvik::missoes {

// Whether a mission can start in a project, and why not: "motivo" is null
// exactly when "ok" is true.
struct PodeIniciar {
  bool ok = false;
  std::optional<std::string> motivo{};
  std::optional<std::string> remedio{};
  // The refusal waits for the user's answer to the project's question, which
  // is held: "New mission" brings it up and goes on once it is allowed.
  bool pergunta = false;

  bool operator==(const PodeIniciar&) const = default;
};

// Replaces a ready plan with the one the user edited; a missing final
// acceptance command or resource list keeps the mission's.
Resultado<MissionView> mission_save_plan(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t id,
                                         const std::vector<TaskView>& tasks,
                                         const std::optional<std::string>& aceite_final,
                                         const std::optional<std::vector<maestro::Recurso>>& recursos);

// Starts the mission ("dirty" when the project holds the user's uncommitted
// work and `force` is false), closes its maestro's pane and runs the start's
// effects; answers the view as it stands then.
Resultado<MissionView> mission_execute(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t id,
                                       bool force);

// Whether the open project's folder is a repository with a commit in which
// git runs, and a commit would know its author. Thread: any but the UI (runs
// git, which may wait on what the repository names).
Resultado<PodeIniciar> mission_can_start(estado::AppState& st, std::int64_t project_id);

// The text closing answers, in every UI language, when the mission holds a
// merge stopped on its conflicts and the close was not forced.
inline constexpr std::string_view kOpenMerge = "conflict";

// Cancels a mission still under way, marks its tab closed, takes it out of
// the open missions, closes its panes and emits its last view; a cancelled
// mission's worktrees and branches are cleaned on the handle's workers
// afterwards. A mission in a conflict answers "conflict" unless `force`,
// which aborts its merge first (a landing's then stays consolidated, closed
// as such). Thread: any but the UI (runs git).
Resultado<void> mission_close_tab(estado::AppState& st, const MissionHandle& handle, std::int64_t id, bool force);

// Before a project's tab closes: "conflict" when one of its missions holds a
// merge stopped on its conflicts and `force` is false; with `force`, each
// such merge is aborted as Abort does, the first failure answered.
// Thread: any but the UI (runs git).
Resultado<void> abort_project_merges(estado::AppState& st, const MissionHandle& handle, std::int64_t project_id,
                                     bool force);

// The missions of a project whose tab closed that would go on without it
// (planning, ready, executing, consolidating, in a conflict): each leaves the
// open missions, is closed as its tab would be, and its panes end. Thread: any.
void close_project_missions(estado::AppState& st, const MissionHandle& handle, std::int64_t project_id);

// The final acceptance command, and a task's in review; each answers and
// emits the view.
Resultado<MissionView> missao_aceite_final(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t id,
                                           const std::string& aceite);
Resultado<MissionView> missao_tarefa_aceite(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t id,
                                            std::uint32_t task, const std::string& aceite);

void registrar_comandos_de_missao(comandos::Comandos& comandos);

}  // namespace morvik::missoes

template <>
struct morvik::json::Record<morvik::missoes::PodeIniciar> {
  using T = morvik::missoes::PodeIniciar;
  static constexpr std::string_view name = "PodeIniciar";
  static constexpr auto fields = std::tuple{json::required("ok", &T::ok), json::optional("motivo", &T::motivo),
                                            json::optional("remedio", &T::remedio),
                                            json::defaulted("pergunta", &T::pergunta)};
};
