#include "desktop/missoes/tarefa/resultado_tarefa.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "desktop/estado/recusa_do_git.hpp"
#include "desktop/missoes/dados/persistencia.hpp"
#include "desktop/missoes/motor/efeitos.hpp"
#include "desktop/missoes/tarefa/task_completion.hpp"
#include "desktop/missoes/tarefa/task_files.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"

namespace morvik::missoes {
namespace {

using maestro::TaskState;

struct Pending {
  std::filesystem::path worktree;
  std::filesystem::path project;
  std::string base;
  std::string branch;
  bool conflito_dependencias = false;
};

std::optional<Pending> pending_result(estado::AppState& st, std::int64_t mission, std::uint32_t id) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return std::nullopt;
  const auto& open = found->second;
  const auto* task = maestro::mission_task(open.mission, id);
  if (task == nullptr || (task->estado != TaskState::trabalhando && task->estado != TaskState::esperando_voce)) {
    return std::nullopt;
  }
  const auto runtime = open.tarefas_vivas.find(id);
  // A result waiting for the project's question is taken again by the answer.
  if (runtime == open.tarefas_vivas.end() || !runtime->second.worktree || !runtime->second.branch ||
      !open.base_commit || runtime->second.resultado_aguarda_confirmacao) {
    return std::nullopt;
  }
  return Pending{*runtime->second.worktree, open.project_path, *open.base_commit, *runtime->second.branch,
                 task->conflito_dependencias};
}

std::string invalid_result(std::string_view why) {
  return fmt::format(fmt::runtime(is_english() ? "invalid tarefa.json: {}" : "tarefa.json inválido: {}"), why);
}

// Marks the task's result waiting for the project's question and asks it,
// when allowing the repository's programs could let its commit through.
bool result_waits_for_answer(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                             std::uint32_t task, const std::filesystem::path& project) {
  if (!estado::espera_resposta_que_permite(st, project)) return false;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return true;
    found->second.tarefas_vivas[task].resultado_aguarda_confirmacao = true;
    paineis::hold_project_commands_question(st, project);
  }
  emit_mission_view(st, callbacks, mission);
  if (callbacks.ask_project_commands) callbacks.ask_project_commands(st, project);
  return true;
}

}  // namespace

std::string commit_lock_key(std::int64_t mission, std::uint32_t task) {
  return fmt::format("commit:{}:{}", mission, task);
}

void record_leftover_commit(estado::OpenMission& mission, std::uint32_t task,
                            const Resultado<std::vector<std::string>>& outcome) {
  if (outcome) {
    mission.tarefas_vivas[task].commits = *outcome;
    return;
  }
  log::warn("app_lib::commands", "missão {}: {}", mission.mission.id, outcome.error().texto);
  mission.aviso = outcome.error().texto;
}

void finish_task_result(estado::AppState& st, const MissionCallbacks& callbacks, std::int64_t mission,
                        std::uint32_t task, bool agent_ended, bool ask_on_hold) {
  std::optional<estado::KeyedLocks::Guard> commit_lock(st.keyed_locks.acquire(commit_lock_key(mission, task)));
  const auto pending = pending_result(st, mission, task);
  if (!pending) return;

  maestro::TaskResultStatus status = maestro::TaskResultStatus::falhou;
  std::string resumo;
  const auto read = read_task_result(pending->worktree);
  if (std::holds_alternative<ResultAbsent>(read)) {
    if (!agent_ended) return;
    resumo = invalid_result(tr("o arquivo está incompleto", "the file is incomplete"));
  } else if (const auto* invalid = std::get_if<ResultInvalid>(&read)) {
    resumo = invalid_result(invalid->texto);
  } else {
    const auto& result = std::get<TaskResult>(read);
    status = result.status;
    resumo = result.resumo;
    if (status == maestro::TaskResultStatus::pronta &&
        worktree_has_open_merge(pending->worktree, pending->base, pending->conflito_dependencias)) {
      auto effects = feed_mission_event(st, mission, maestro::ev::result_with_open_merge{resumo, task});
      commit_lock.reset();
      apply_mission_effects(st, callbacks, mission, std::move(effects));
      return;
    }
  }

  const auto committed = commit_task_leftovers(pending->worktree, task, pending->base, pending->branch,
                                               task_excluded_paths(pending->project));
  if (!committed && ask_on_hold && result_waits_for_answer(st, callbacks, mission, task, pending->project)) {
    log::warn("app_lib::commands", "missão {}: tarefa {} espera a resposta: {}", mission, task,
              committed.error().texto);
    return;
  }
  // Work that is not on the branch is not done, whatever the agent says: no
  // acceptance runs on it and no review passes it.
  if (!committed && status == maestro::TaskResultStatus::pronta) {
    status = maestro::TaskResultStatus::falhou;
    resumo = committed.error().texto;
  }
  std::vector<maestro::MissionEffect> effects;
  {
    auto missions = st.open_missions.lock();
    const auto found = missions->missions.find(mission);
    if (found == missions->missions.end()) return;
    record_leftover_commit(found->second, task, committed);
    auto store = st.store.lock();
    effects = mission_apply(found->second, *store, maestro::ev::task_result{std::move(resumo), task, status});
  }
  commit_lock.reset();
  apply_mission_effects(st, callbacks, mission, std::move(effects));
}

}  // namespace morvik::missoes
