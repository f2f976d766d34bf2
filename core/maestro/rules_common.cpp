/*
 * Changes missions and tasks in place and records the outside work this calls for as entries
 * appended to the caller's effects list. When a task ends as pronta, its outcome is stored, tasks
 * whose dependencies are done join the queue, and free slots are filled from it. Queueing must
 * come before starting, since the starter looks at na_fila tasks alone. The later steps take
 * approved tasks through integration one at a time, or put them back when it is abandoned.
 */
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/base/idioma.hpp"
#include "core/maestro/rules_internal.hpp"

namespace morvik::maestro::rules {

void add(Effects& effects, EffectKind kind, std::uint32_t tarefa, std::string texto) {
  effects.push_back({.kind = kind, .tarefa = tarefa, .texto = std::move(texto)});
}

void set_task_state(Task& task, TaskState estado, std::optional<std::string> resumo,
                    std::optional<std::string> motivo) {
  task.estado = estado;
  // The merge fields are wiped whenever a state is set through here, so a caller that enters a
  // dependency merge must fill them after this call, not before.
  task.conflito_dependencias = false;
  task.merges_pendentes.clear();
  task.marcadores.clear();
  if (resumo) task.resumo = std::move(resumo);
  task.motivo = std::move(motivo);
}

void finish_task_as(Mission& mission, Task& task, Outcome outcome, Effects& effects) {
  set_task_state(task, outcome.estado, std::move(outcome.resumo), std::move(outcome.motivo));
  task.uso_liberado = false;
  if (outcome.estado == TaskState::pronta) {
    task.aceite_codigo.reset();
    if (task.plano.aceite) {
      task.aceite_resultado.reset();
      task.estado = TaskState::testando;
      add(effects, EffectKind::run_acceptance, task.id());
    } else {
      task.aceite_resultado = AceiteResultado::sem_teste;
      task.estado = TaskState::em_revisao;
    }
    queue_ready_tasks(mission);
  }
  // Runs for failed outcomes too, because the ended run may have freed a slot or a resource.
  start_queued_tasks(mission, effects);
}

bool queue_ready_tasks(Mission& mission) {
  std::vector<std::uint32_t> done;
  for (const Task& task : mission.tarefas) {
    if (is_dependency_done(task.estado)) done.push_back(task.id());
  }
  bool moved = false;
  for (Task& task : mission.tarefas) {
    if (task.estado != TaskState::aguardando) continue;
    // An empty depende_de passes at once, and an id that matches no task never does. With
    // depende_de {1, 2} and done {1} the task waits; with both done it is queued.
    const bool ready = std::all_of(task.plano.depende_de.begin(), task.plano.depende_de.end(),
                                   [&](auto id) { return std::find(done.begin(), done.end(), id) != done.end(); });
    if (ready) {
      task.estado = TaskState::na_fila;
      moved = true;
    }
  }
  return moved;
}

bool start_queued_tasks(Mission& mission, Effects& effects) {
  bool started = false;
  for (;;) {
    // Counted again on each pass, since the task just started can use up a slot or a resource.
    // With paralelo 0 the loop ends before starting anything.
    const auto running = std::count_if(mission.tarefas.begin(), mission.tarefas.end(),
                                       [](const Task& task) { return is_running(task.estado); });
    if (static_cast<std::uint64_t>(running) >= mission.paralelo) break;
    Task* next = nullptr;
    for (Task* task : tasks_by_ordem(mission)) {
      // A task held back by a resource is skipped, not waited for, so a later ordem can start
      // ahead of it.
      if (task->estado == TaskState::na_fila && !blocking_resource(mission, *task)) {
        next = task;
        break;
      }
    }
    if (next == nullptr) break;
    next->estado = TaskState::preparando;
    add(effects, EffectKind::start_task, next->id());
    started = true;
  }
  return started;
}

void request_adjustment(Mission& mission, Task& task, std::string text, Effects& effects) {
  std::vector<std::uint32_t> started;
  for (std::uint32_t id : task_dependents(mission, task.id())) {
    const Task* dependent = mission_task(mission, id);
    // A dependent that cannot be found counts as started, so the warning names it too.
    if (dependent == nullptr || dependent->estado != TaskState::aguardando) started.push_back(id);
  }
  if (started.empty()) {
    task.aviso.reset();
  } else if (started.size() == 1) {
    task.aviso = fmt::format(fmt::runtime(tr("a tarefa {} já partiu da versão anterior",
                                             "task {} already started from the previous version")),
                             started.front());
  } else {
    task.aviso = fmt::format(fmt::runtime(tr("as tarefas {} já partiram da versão anterior",
                                             "tasks {} already started from the previous version")),
                             join_ids(started));
  }
  task.aceite_resultado.reset();
  task.aceite_codigo.reset();
  task.estado = TaskState::trabalhando;
  // Copied here for the task's history and moved into the effect below; swapping the two would
  // store a moved-from text.
  task.ajustes.push_back(text);
  add(effects, EffectKind::send_adjustment, task.id(), std::move(text));
}

void forget_deliveries(Mission& mission, std::uint32_t id) {
  for (AvisoGeral& aviso : mission.avisos) std::erase(aviso.entregue, id);
}

void integrate_next(Mission& mission, Effects& effects) {
  mission.estado = MissionState::consolidando;
  const std::vector<std::uint32_t> order = approved_task_ids(mission);
  if (order.empty()) {
    add(effects, EffectKind::run_final_acceptance);
  } else {
    // One task per call: approved ids {2, 3} ask for 2 alone, and the final acceptance waits until
    // none is left.
    add(effects, EffectKind::integrate_task, order.front());
  }
}

void integrated_back_to_approved(Mission& mission) {
  for (Task& task : mission.tarefas) {
    if (task.estado == TaskState::integrada) task.estado = TaskState::aprovada;
  }
}

void abandon_integration(Mission& mission, Effects& effects) {
  integrated_back_to_approved(mission);
  mission.conflito.reset();
  mission.consolidacao.reset();
  mission.estado = MissionState::executando;
  add(effects, EffectKind::leave_integration);
}

void begin_cleanup(Mission& mission, MissionState back_to, Effects& effects) {
  mission.conflito.reset();
  // Kept so that the state to return to is known while estado is limpando.
  mission.anterior = back_to;
  mission.estado = MissionState::limpando;
  add(effects, EffectKind::perform_cleanup);
}

}  // namespace morvik::maestro::rules
