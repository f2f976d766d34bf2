/*
 * Takes a mission from a ready plan to execution. `execute_mission` first runs the checks that can
 * refuse the start, on the plan, the repository and the user's uncommitted work, then updates
 * `.gitignore` and applies the start to a copy of the mission. The copy is saved before it
 * replaces the held one, and the effects are returned for the caller to execute, so a failed save
 * starts no task.
 */
#include "desktop/missoes/plano/inicio_missao.hpp"

#include "core/base/idioma.hpp"
#include "core/git/gitignore.hpp"
#include "core/git/repositorio.hpp"
#include "core/maestro/mission_rules.hpp"
#include "core/maestro/plan_validation.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/pasta_morvik.hpp"
#include "desktop/estado/worktree_guardado.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/git/mudancas.hpp"

namespace morvik::missoes {

using maestro::MissionState;

// Gives copies, because `check_task_attachments` may rewrite the attachments of the tasks it is
// handed.
std::vector<maestro::PlannedTask> plan_tasks_snapshot(const std::vector<maestro::Task>& tasks) {
  std::vector<maestro::PlannedTask> plans;
  plans.reserve(tasks.size());
  for (const auto& task : tasks) plans.push_back(task.plano);
  return plans;
}

std::uint32_t project_parallel_limit(const std::filesystem::path& project) {
  const auto config = workspace::load_project_json(project);
  if (config && config->paralelo) return static_cast<std::uint32_t>(*config->paralelo);
  return 3;
}

Resultado<MissionStart> execute_mission(store::Store& store, estado::OpenMission& held, bool force) {
  if (held.mission.estado != MissionState::plano_pronto) {
    return falha(tr("a missão não está com o plano pronto", "the mission does not have a ready plan"));
  }
  // The attachments' rewriting is only a check here: the tasks keep theirs.
  auto plans = plan_tasks_snapshot(held.mission.tarefas);
  if (auto graph = maestro::check_plan_graph(plans); !graph) return std::unexpected(graph.error());
  if (auto attached = maestro::check_task_attachments(plans, held.anexos); !attached) {
    return std::unexpected(attached.error());
  }
  const auto& folder = held.project_path;
  if (auto repository = git::ensure_project_repository(folder); !repository) return std::unexpected(repository.error());
  if (auto morvik = estado::check_morvik_folder(folder); !morvik) return std::unexpected(morvik.error());
  // Forcing skips only the search for uncommitted work; the plan, the repository and its head are
  // still checked.
  if (!force) {
    const auto project = estado::WorktreeGuardado::abrir(folder, folder);
    if (!project) return std::unexpected(project.error());
    const auto changed = has_user_changes(*project);
    if (!changed) return std::unexpected(changed.error());
    if (*changed) return falha(std::string(kDirty));
  }
  // Read before `.gitignore` is updated, so a project whose head cannot be read is refused without
  // that change.
  const auto head = git::head_commit_and_branch(folder);
  if (!head) return std::unexpected(head.error());
  if (auto ignored = git::update_gitignore(folder, git::project_ignore_lines()); !ignored) {
    return std::unexpected(ignored.error());
  }

  estado::OpenMission copy = held;
  copy.base_commit = head->commit;
  copy.base_branch = head->branch;
  // Read again at each start, so an edit of the project file made after the plan was ready still
  // counts.
  copy.mission.paralelo = project_parallel_limit(folder);
  copy.erro.reset();
  auto effects = maestro::run_mission_event(copy.mission, maestro::ev::start_execution{});
  // The rules refuse an event by leaving the state as it was, so the state tells whether the start
  // took place.
  if (copy.mission.estado != MissionState::executando) {
    return falha(tr("o plano não pode ser executado", "the plan cannot be executed"));
  }
  if (auto saved = save_mission(copy, store); !saved) return std::unexpected(saved.error());
  held = std::move(copy);
  // `held` is already the saved copy here, but its `painel_maestro` is the one from before, since
  // the start changes no pane itself.
  return MissionStart{std::move(effects), held.painel_maestro};
}

}  // namespace morvik::missoes
