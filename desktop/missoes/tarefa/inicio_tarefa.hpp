#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/maestro/mission_event.hpp"
#include "core/workspace/comandos_do_projeto.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/missoes/motor/motor.hpp"
#include "desktop/paineis/lancamento.hpp"

namespace morvik::missoes {

// Starts a task's agent in its worktree behind the task's preparation
// script, unless the agent's usage is at its limit or the project's commands
// wait for the user's answer, and returns the effects of the events the start
// fed. The agent counts as started once the supervisor sees the script's marker.
std::vector<maestro::MissionEffect> start_task_agent(estado::AppState& st, const MissionCallbacks& callbacks,
                                                     std::int64_t mission, std::uint32_t task);

// Starts again each task of the project's open missions that waited for the
// answer, or, when the user refused, fails its preparation with the reason;
// a task whose result waited has it taken again (`finish_task_result`), its
// commit running by the answer. Runs git: not on the UI thread.
// An allowed answer is recorded first, under the lock the starts check it
// under, so no start misses it. The project's question closes with the answer;
// one that could not be recorded leaves it open.
Resultado<void> answer_project_commands(estado::AppState& st, const MissionCallbacks& callbacks,
                                        const std::filesystem::path& project,
                                        const std::optional<workspace::DigestosDosComandos>& allowed);

}  // namespace morvik::missoes
