/*
 * Lets the user rewrite acceptance commands once the plan exists. Each setter validates first,
 * edits a copy of the held mission, saves that copy and moves it over the held one only when the
 * save succeeded, so a refusal or a failed save leaves the caller's mission as it was. Nothing
 * here runs a command or feeds the mission an event.
 */
#include "desktop/missoes/dados/aceites.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/maestro/acceptance_checks.hpp"
#include "core/workspace/package_manager.hpp"
#include "desktop/missoes/dados/persistencia.hpp"

namespace morvik::missoes {

// The blank check comes first, so the package manager is detected only for a command with some
// text. For example "  npm test  " is judged and returned as "npm test", while " \t " is refused
// as blank.
Resultado<std::string> check_final_acceptance_text(const std::filesystem::path& project, std::string_view text) {
  const auto trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return falha(tr("escreva o comando do aceite final", "write the final acceptance command"));
  if (auto refused = maestro::check_final_acceptance_command(trimmed, workspace::detect_package_manager(project))) {
    return falha(std::move(*refused));
  }
  return std::string(trimmed);
}

// Refusals are tested in a fixed order: unknown task, task not in review, blank command. Unlike
// the final command, this one is not compared with the project's package manager.
Resultado<void> set_task_acceptance(store::Store& store, estado::OpenMission& held, std::uint32_t task,
                                    std::string_view command) {
  const auto* found = maestro::mission_task(held.mission, task);
  if (found == nullptr)
    return falha(fmt::format(fmt::runtime(tr("tarefa {} não existe", "task {} does not exist")), task));
  if (found->estado != maestro::TaskState::em_revisao) {
    return falha(tr("o aceite só pode ser editado numa tarefa em revisão",
                    "the acceptance can only be edited on a task in review"));
  }
  const auto trimmed = trim_unicode_whitespace(command);
  if (trimmed.empty()) return falha(tr("escreva o comando do aceite", "write the acceptance command"));
  estado::OpenMission copy = held;
  // The task is looked up again because `found` points into `held`; writing through it would
  // change the live mission before the save.
  maestro::mission_task(copy.mission, task)->plano.aceite = std::string(trimmed);
  // save_mission also stamps times and flags on what it is given, so on failure those marks are
  // dropped with the copy.
  if (auto saved = save_mission(copy, store); !saved) return saved;
  held = std::move(copy);
  return {};
}

// No mission state is tested here, so the final command can change even after the mission has
// ended.
Resultado<void> set_final_acceptance(store::Store& store, estado::OpenMission& held, std::string_view command) {
  auto checked = check_final_acceptance_text(held.project_path, command);
  if (!checked) return std::unexpected(checked.error());
  estado::OpenMission copy = held;
  copy.aceite_final = std::move(*checked);
  if (auto saved = save_mission(copy, store); !saved) return saved;
  held = std::move(copy);
  return {};
}

}  // namespace morvik::missoes
