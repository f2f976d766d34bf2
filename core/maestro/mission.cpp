/*
 * Answers questions about a mission: the merge order of approved tasks, who still owes a notice,
 * which resource holds a task back and what depends on a task. Tasks are found by scanning
 * `mission.tarefas`, and the returned pointers point into that vector, so adding or removing tasks
 * can invalidate them. Only set_task_agent writes, and only to the planned task it is given.
 */
#include "core/maestro/mission.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <unordered_set>

namespace morvik::maestro {
namespace {

template <typename Pointer, typename Tasks>
std::vector<Pointer> sorted_by_ordem(Tasks& tasks) {
  std::vector<Pointer> sorted;
  sorted.reserve(tasks.size());
  for (auto& task : tasks) sorted.push_back(&task);
  std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->ordem < b->ordem; });
  return sorted;
}

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Discarded and integrated tasks owe nothing, even when a notice never reached them.
bool owes_notices(const Task& task) {
  return task.estado != TaskState::descartada && task.estado != TaskState::integrada;
}

}  // namespace

void set_task_agent(PlannedTask& task, AgentKind agente) {
  if (task.agente == agente) return;
  task.agente = agente;
  task.modelo.reset();
  task.esforco.reset();
}

const Task* mission_task(const Mission& mission, std::uint32_t id) {
  for (const Task& task : mission.tarefas) {
    if (task.id() == id) return &task;
  }
  return nullptr;
}

Task* mission_task(Mission& mission, std::uint32_t id) {
  // The cast only removes the const added on this line; the caller's mission is not const.
  return const_cast<Task*>(mission_task(static_cast<const Mission&>(mission), id));
}

std::vector<const Task*> tasks_by_ordem(const Mission& mission) {
  return sorted_by_ordem<const Task*>(mission.tarefas);
}

std::vector<Task*> tasks_by_ordem(Mission& mission) { return sorted_by_ordem<Task*>(mission.tarefas); }

bool has_approved_task(const Mission& mission) {
  return std::any_of(mission.tarefas.begin(), mission.tarefas.end(),
                     [](const Task& task) { return task.estado == TaskState::aprovada; });
}

bool consolidating_by_agent(const Mission& mission) {
  return mission.consolidacao && !mission.consolidacao->sem_agente;
}

bool agent_consolidation_open(const Mission& mission) {
  return mission.estado == MissionState::consolidando && consolidating_by_agent(mission) && has_approved_task(mission);
}

// Repeatedly takes the first task, by `ordem`, that depends on no approved task still remaining.
// With 1 depending on 3, and 2 and 3 free, the passes pick 2, then 3, then 1. Dependencies that
// are not approved are not waited for.
std::vector<std::uint32_t> approved_task_ids(const Mission& mission) {
  std::vector<const Task*> remaining;
  for (const Task* task : tasks_by_ordem(mission)) {
    if (task->estado == TaskState::aprovada) remaining.push_back(task);
  }
  std::vector<std::uint32_t> order;
  while (!remaining.empty()) {
    auto ready = std::find_if(remaining.begin(), remaining.end(), [&](const Task* candidate) {
      return std::none_of(remaining.begin(), remaining.end(),
                          [&](const Task* other) { return contains(candidate->plano.depende_de, other->id()); });
    });
    // No task is free, so a cycle remains (a task depending on itself counts). Appending the rest
    // in `ordem` order ends a loop that would otherwise never finish.
    if (ready == remaining.end()) {
      for (const Task* task : remaining) order.push_back(task->id());
      break;
    }
    order.push_back((*ready)->id());
    remaining.erase(ready);
  }
  return order;
}

std::vector<std::uint32_t> notice_pending_tasks(const Mission& mission, std::size_t notice) {
  std::vector<std::uint32_t> pending;
  if (notice >= mission.avisos.size()) return pending;
  const AvisoGeral& aviso = mission.avisos[notice];
  for (const Task& task : mission.tarefas) {
    if (owes_notices(task) && !contains(aviso.entregue, task.id())) pending.push_back(task.id());
  }
  return pending;
}

std::vector<std::string> pending_notices_for_task(const Mission& mission, std::uint32_t id) {
  std::vector<std::string> texts;
  const Task* task = mission_task(mission, id);
  if (task == nullptr || !owes_notices(*task)) return texts;
  for (const AvisoGeral& aviso : mission.avisos) {
    if (!contains(aviso.entregue, id)) texts.push_back(aviso.texto);
  }
  return texts;
}

// Names the mission does not list as resources are skipped. Every running user counts, including
// `task` itself if it is running. With `simultaneas` at 2, one running user lets the task through
// and two hold it back.
std::optional<std::string> blocking_resource(const Mission& mission, const Task& task) {
  for (const std::string& name : task.plano.recursos) {
    auto recurso = std::find_if(mission.recursos.begin(), mission.recursos.end(),
                                [&](const Recurso& r) { return r.nome == name; });
    if (recurso == mission.recursos.end()) continue;
    const auto users = std::count_if(mission.tarefas.begin(), mission.tarefas.end(), [&](const Task& other) {
      return is_running(other.estado) &&
             std::find(other.plano.recursos.begin(), other.plano.recursos.end(), name) != other.plano.recursos.end();
    });
    if (static_cast<std::uint64_t>(users) >= recurso->simultaneas) return name;
  }
  return std::nullopt;
}

std::optional<std::string> task_waiting_resource(const Mission& mission, std::uint32_t id) {
  const Task* task = mission_task(mission, id);
  if (task == nullptr || task->estado != TaskState::na_fila) return std::nullopt;
  return blocking_resource(mission, *task);
}

std::vector<std::uint32_t> task_dependents(const Mission& mission, std::uint32_t id) {
  std::vector<std::uint32_t> work{id};
  // Marks tasks already reached, so each is expanded once and a dependency cycle still ends. In a
  // cycle the starting task can itself appear among its dependents.
  std::unordered_set<const Task*> seen;
  while (!work.empty()) {
    const std::uint32_t current = work.back();
    work.pop_back();
    for (const Task& task : mission.tarefas) {
      if (contains(task.plano.depende_de, current) && seen.insert(&task).second) work.push_back(task.id());
    }
  }
  std::vector<std::uint32_t> dependents;
  for (const Task* task : tasks_by_ordem(mission)) {
    // Discarded tasks are filtered only here, after the walk, so tasks that depend on the start
    // through a discarded one are still found.
    if (seen.contains(task) && task->estado != TaskState::descartada) dependents.push_back(task->id());
  }
  return dependents;
}

std::string join_ids(const std::vector<std::uint32_t>& ids) { return fmt::format("{}", fmt::join(ids, ", ")); }

}  // namespace morvik::maestro
