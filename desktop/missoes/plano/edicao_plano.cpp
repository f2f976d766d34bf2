/*
 * Turns the tasks a user edited back into a mission's plan. `save_edited_plan` builds the planned
 * tasks, runs the plan checks on them, applies them to a copy of the mission and saves that copy.
 * The copy replaces the held mission only after the save, and the plan file is written last, so a
 * refused edit leaves both as they were.
 */
#include "desktop/missoes/plano/edicao_plano.hpp"

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/utf8.hpp"
#include "core/maestro/mission_rules.hpp"
#include "core/maestro/plan_validation.hpp"
#include "desktop/missoes/dados/aceites.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/plano/planejamento.hpp"

namespace morvik::missoes {
namespace {

// A missing text and a blank one both come out as none: " " clears a task's type, while " opus "
// becomes "opus".
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto trimmed = trim_unicode_whitespace(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::vector<maestro::Recurso> trimmed_resources(const std::vector<maestro::Recurso>& recursos) {
  std::vector<maestro::Recurso> out;
  out.reserve(recursos.size());
  for (const auto& r : recursos) {
    out.push_back({std::string(trim_unicode_whitespace(r.nome)), std::string(trim_unicode_whitespace(r.descricao)),
                   r.simultaneas});
  }
  return out;
}

}  // namespace

// Blank texts are not dropped but collapse into one empty string, so a blank resource name still
// reaches the plan checks, which refuse it.
std::vector<std::string> trimmed_unique_strings(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const auto& text : texts) {
    std::string trimmed(trim_unicode_whitespace(text));
    if (std::ranges::find(kept, trimmed) == kept.end()) kept.push_back(std::move(trimmed));
  }
  return kept;
}

std::vector<maestro::PlannedTask> build_edited_tasks(const std::vector<TaskView>& edited,
                                                     const estado::OpenMission& mission, bool resources_sent) {
  std::vector<maestro::PlannedTask> tasks;
  tasks.reserve(edited.size());
  for (const auto& view : edited) {
    // Null for an id the mission does not have; such a task gets only what the editor sent.
    const auto* before = maestro::mission_task(mission.mission, view.id);
    maestro::PlannedTask task{
        .id = view.id,
        .titulo = std::string(trim_unicode_whitespace(view.titulo)),
        .descricao = view.descricao,
        .agente = view.agente,
        .depende_de = view.depende_de,
        .tipo = trimmed_or_none(view.tipo),
        .modelo = trimmed_or_none(view.modelo),
        .esforco = view.esforco,
    };
    for (const auto& entry : view.area) {
      // Kept as typed, spaces included; only blank entries go, so {" src/ ", "  "} leaves " src/
      // ".
      if (!trim_unicode_whitespace(entry).empty()) task.area.push_back(entry);
    }
    if (view.aceite && !trim_unicode_whitespace(*view.aceite).empty()) task.aceite = view.aceite;
    // A missing list means the editor did not send the attachments and the old ones stay; an empty
    // list removes them.
    if (view.anexos) {
      task.anexos = *view.anexos;
    } else if (before != nullptr) {
      task.anexos = before->plano.anexos;
    }
    // The flag holds for the whole plan: when no resource list was sent, the names in
    // `view.recursos` are ignored and each task keeps its old ones, to match the declared
    // resources, which stay too.
    if (resources_sent) {
      task.recursos = trimmed_unique_strings(view.recursos);
    } else if (before != nullptr) {
      task.recursos = before->plano.recursos;
    }
    tasks.push_back(std::move(task));
  }
  return tasks;
}

Resultado<void> save_edited_plan(store::Store& store, estado::OpenMission& held, const std::vector<TaskView>& edited,
                                 const std::optional<std::string>& aceite_final,
                                 const std::optional<std::vector<maestro::Recurso>>& recursos) {
  if (held.mission.estado != maestro::MissionState::plano_pronto) {
    return falha(tr("o plano só pode ser editado com o plano pronto", "the plan can only be edited when it is ready"));
  }
  if (edited.empty()) return falha(tr("o plano não tem nenhuma tarefa", "the plan has no tasks"));
  auto tasks = build_edited_tasks(edited, held, recursos.has_value());
  if (auto graph = maestro::check_plan_graph(tasks); !graph) return graph;
  // This also rewrites the attachments in `tasks`, such as `foto.png` to the full path the mission
  // holds, so it has to run before the tasks go into the plan.
  if (auto attached = maestro::check_task_attachments(tasks, held.anexos); !attached) return attached;
  auto resources = recursos ? trimmed_resources(*recursos) : held.mission.recursos;
  if (auto checked = maestro::validate_plan_resources(resources, tasks); !checked) return checked;
  std::optional<std::string> final_command;
  if (aceite_final) {
    auto checked = check_final_acceptance_text(held.project_path, *aceite_final);
    if (!checked) return std::unexpected(checked.error());
    final_command = std::move(*checked);
  }

  estado::OpenMission copy = held;
  if (final_command) copy.aceite_final = std::move(final_command);
  // The rules rebuild every task from the plan; their effects are not wanted here.
  (void)maestro::run_mission_event(copy.mission, maestro::ev::plan_ready{std::move(tasks), std::move(resources)});
  // The live entries are keyed by task id and belong to the old plan; left in, a rebuilt task 1
  // would still show the pane of the task it replaced.
  copy.tarefas_vivas.clear();
  if (auto saved = save_mission(copy, store); !saved) return saved;
  held = std::move(copy);

  if (auto written = write_plan_file(plan_file_path(held), held); !written) {
    log::warn(kLogTarget, "plano da missão {} não regravado: {}", held.mission.id, written.error().texto);
  }
  return {};
}

}  // namespace morvik::missoes
