// Taking a plan, starting and cancelling a mission, and the life of each
// task's agent up to review.
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/maestro/plan_validation.hpp"
#include "core/maestro/rules_internal.hpp"

namespace morvik::maestro::rules {
namespace {

bool in(TaskState state, std::initializer_list<TaskState> states) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

// Matches both languages because motivo is stored text and may have been written under the other
// one. The two literals must stay identical to those in open_merge_reason, or
// resume_dependency_merge stops recognising its tasks.
bool is_open_merge_reason(const std::optional<std::string>& motivo) {
  return motivo && (*motivo == "merge das dependências não concluído" || *motivo == "dependency merge not completed");
}

std::string open_merge_reason() { return tr("merge das dependências não concluído", "dependency merge not completed"); }

bool starts_with(const std::optional<std::string>& text, std::string_view prefix) {
  return text && text->starts_with(prefix);
}

// Back in the queue: the task will start afresh and hear every notice again.
void requeue(Mission& mission, Task& task) {
  forget_deliveries(mission, task.id());
  task.estado = TaskState::na_fila;
  task.pausa_uso.reset();
}

}  // namespace

bool apply(Mission& mission, ev::plan_ready&& event, Effects&) {
  if (mission.estado != MissionState::planejando && mission.estado != MissionState::plano_pronto) return false;
  mission.recursos = std::move(event.recursos);
  mission.tarefas.clear();
  std::uint32_t ordem = 0;
  for (PlannedTask& plano : event.tarefas) {
    // Pre-increment numbers the tasks from 1 in the order the plan lists them, whatever their ids.
    mission.tarefas.push_back(Task{.plano = std::move(plano), .ordem = ++ordem});
  }
  mission.estado = MissionState::plano_pronto;
  return true;
}

bool apply(Mission& mission, ev::start_execution&&, Effects& effects) {
  if (mission.estado != MissionState::plano_pronto || mission.tarefas.empty()) return false;
  std::vector<PlannedTask> plans;
  for (const Task& task : mission.tarefas) plans.push_back(task.plano);
  // The graph is checked before anything is changed, so a refused start leaves the mission as it
  // was.
  if (!check_plan_graph(plans)) return false;
  mission.estado = MissionState::executando;
  // Everything waits first and the two calls below sort it out: with task 2 depending on a task 1
  // that has no dependencies, 1 passes through na_fila to preparando if a slot and its resources
  // are free, and 2 stays aguardando.
  for (Task& task : mission.tarefas) task.estado = TaskState::aguardando;
  queue_ready_tasks(mission);
  start_queued_tasks(mission, effects);
  return true;
}

bool apply(Mission& mission, ev::cancel&&, Effects& effects) {
  if (mission.estado != MissionState::planejando && mission.estado != MissionState::plano_pronto &&
      mission.estado != MissionState::executando && mission.estado != MissionState::consolidando) {
    return false;
  }
  for (const Task* task : tasks_by_ordem(mission)) {
    // Agents are asked to stop, but the tasks keep the states they had when the mission was
    // cancelled.
    if (has_open_agent(task->estado)) add(effects, EffectKind::stop_task_agent, task->id());
  }
  mission.estado = MissionState::cancelada;
  return true;
}

bool apply(Mission& mission, ev::author_notice&& event, Effects&) {
  if (mission.estado != MissionState::executando) return false;
  const std::string_view texto = trim_unicode_whitespace(event.texto);
  if (texto.empty()) return false;
  // The trimmed view points into event.texto, so the notice takes its own copy. Nothing is sent
  // yet: deliver_notices hands it to a task later.
  mission.avisos.push_back({.texto = std::string(texto), .em = event.em});
  return true;
}

// Asks again for the work that the current state is waiting on. The result says whether the
// mission itself changed, so a false here can still come with effects to carry out.
bool apply(Mission& mission, ev::resume&&, Effects& effects) {
  switch (mission.estado) {
    case MissionState::executando: {
      // Must run before start_queued_tasks: a task that call moves to preparando already gets its
      // start_task, and this loop would add a second one.
      for (const Task* task : tasks_by_ordem(mission)) {
        if (task->estado == TaskState::preparando) add(effects, EffectKind::start_task, task->id());
        if (task->estado == TaskState::testando) add(effects, EffectKind::run_acceptance, task->id());
      }
      const bool queued = queue_ready_tasks(mission);
      const bool started = start_queued_tasks(mission, effects);
      return queued || started;
    }
    case MissionState::consolidando: {
      if (!has_approved_task(mission)) {
        add(effects, EffectKind::run_final_acceptance);
        return false;
      }
      if (consolidating_by_agent(mission)) return false;
      // Read before the reset below, which removes the evidence. With task 1 integrada and task 2
      // aprovada, both become aprovada, integration is prepared afresh and restarts from the first
      // approved id, and true reports the change.
      const bool had_integrated = std::any_of(mission.tarefas.begin(), mission.tarefas.end(),
                                              [](const Task& t) { return t.estado == TaskState::integrada; });
      integrated_back_to_approved(mission);
      add(effects, EffectKind::prepare_integration);
      integrate_next(mission, effects);
      return had_integrated;
    }
    case MissionState::conflito_integracao:
    case MissionState::conflito_final: add(effects, EffectKind::open_conflict_agent); return false;
    case MissionState::voltando: add(effects, EffectKind::leave_integration); return false;
    case MissionState::limpando: add(effects, EffectKind::perform_cleanup); return false;
    default: return false;
  }
}

bool apply(Mission&, Task& task, ev::agent_started&&, Effects& effects) {
  if (task.estado != TaskState::preparando) return false;
  set_task_state(task, TaskState::trabalhando, std::nullopt, std::nullopt);
  add(effects, EffectKind::send_prompt, task.id());
  return true;
}

bool apply(Mission& mission, Task& task, ev::preparation_failed&& event, Effects& effects) {
  if (task.estado != TaskState::preparando) return false;
  finish_task_as(mission, task, {TaskState::preparo_falhou, std::nullopt, std::move(event.motivo)}, effects);
  return true;
}

bool apply(Mission&, Task& task, ev::started_in_dependency_merge&& event, Effects& effects) {
  if (task.estado != TaskState::preparando) return false;
  set_task_state(task, TaskState::trabalhando, std::nullopt, std::nullopt);
  // Set after set_task_state, which would clear the flag and the pending merges.
  task.conflito_dependencias = true;
  task.merges_pendentes = std::move(event.merges_pendentes);
  add(effects, EffectKind::send_prompt, task.id());
  return true;
}

bool apply(Mission& mission, Task& task, ev::dependency_merge_failed&&, Effects& effects) {
  if (!task.conflito_dependencias || task.estado != TaskState::trabalhando) return false;
  finish_task_as(mission, task,
                 {TaskState::conflito_nas_dependencias, std::nullopt,
                  tr("conflito ao juntar as dependências", "conflict while merging dependencies")},
                 effects);
  return true;
}

bool apply(Mission& mission, Task& task, ev::resume_dependency_merge&& event, Effects& effects) {
  // bloqueada also covers agents that reported themselves blocked, so the reason text tells the
  // two apart. It has to be read before set_task_state clears it.
  if (task.estado != TaskState::bloqueada || !is_open_merge_reason(task.motivo)) return false;
  set_task_state(task, TaskState::trabalhando, std::nullopt, std::nullopt);
  forget_deliveries(mission, task.id());
  // Cleared by hand because passing no resumo to set_task_state keeps the old one.
  task.resumo.reset();
  if (event.agente) set_task_agent(task.plano, *event.agente);
  task.conflito_dependencias = true;
  task.merges_pendentes = std::move(event.merges_pendentes);
  task.marcadores = std::move(event.marcadores);
  add(effects, EffectKind::send_prompt, task.id());
  return true;
}

// Only the waiting flag flips: a task working inside a dependency merge keeps
// that bookkeeping while it waits for the user.
bool apply(Mission&, Task& task, ev::agent_state_changed&& event, Effects&) {
  // The event may carry any TaskState. Repeating the current state, or naming one such as pronta,
  // is refused.
  const bool flips = (task.estado == TaskState::trabalhando && event.estado == TaskState::esperando_voce) ||
                     (task.estado == TaskState::esperando_voce && event.estado == TaskState::trabalhando);
  if (!flips) return false;
  task.estado = event.estado;
  return true;
}

bool apply(Mission& mission, Task& task, ev::deliver_notices&&, Effects& effects) {
  if (task.estado != TaskState::trabalhando) return false;
  bool delivered = false;
  for (AvisoGeral& aviso : mission.avisos) {
    // entregue holds the ids already served, so a repeated call sends nothing and returns false
    // until a notice is pending again.
    if (std::find(aviso.entregue.begin(), aviso.entregue.end(), task.id()) != aviso.entregue.end()) continue;
    aviso.entregue.push_back(task.id());
    add(effects, EffectKind::deliver_notice, task.id(), aviso.texto);
    delivered = true;
  }
  return delivered;
}

bool apply(Mission& mission, Task& task, ev::notices_delivered&&, Effects&) {
  if (task.estado == TaskState::descartada || task.estado == TaskState::integrada) return false;
  bool marked = false;
  for (AvisoGeral& aviso : mission.avisos) {
    if (std::find(aviso.entregue.begin(), aviso.entregue.end(), task.id()) != aviso.entregue.end()) continue;
    // Marks without emitting an effect, so deliver_notices will skip these notices for the task.
    aviso.entregue.push_back(task.id());
    marked = true;
  }
  return marked;
}

bool apply(Mission& mission, Task& task, ev::task_result&& event, Effects& effects) {
  if (task.estado != TaskState::trabalhando && task.estado != TaskState::esperando_voce) return false;
  // Queued ahead of finish_task_as, so the stop precedes a start_task that the ended run makes
  // room for.
  add(effects, EffectKind::stop_task_agent, task.id());
  // Starts as pronta and is overwritten for the blocked and failed results. There resumo is stored
  // twice, as summary and as reason, hence the copies.
  Outcome outcome{TaskState::pronta, event.resumo, std::nullopt};
  if (event.status == TaskResultStatus::bloqueada) outcome = {TaskState::bloqueada, event.resumo, event.resumo};
  if (event.status == TaskResultStatus::falhou) outcome = {TaskState::falhou, event.resumo, event.resumo};
  finish_task_as(mission, task, std::move(outcome), effects);
  return true;
}

bool apply(Mission& mission, Task& task, ev::result_with_open_merge&& event, Effects& effects) {
  if (task.estado != TaskState::trabalhando && task.estado != TaskState::esperando_voce) return false;
  add(effects, EffectKind::stop_task_agent, task.id());
  // This exact reason is what lets resume_dependency_merge pick the task up again.
  finish_task_as(mission, task, {TaskState::bloqueada, std::move(event.resumo), open_merge_reason()}, effects);
  return true;
}

bool apply(Mission& mission, Task& task, ev::exited_without_result&&, Effects& effects) {
  if (!is_running(task.estado)) return false;
  finish_task_as(mission, task, {TaskState::falhou, std::nullopt, tr("saiu sem resultado", "exited without a result")},
                 effects);
  return true;
}

bool apply(Mission& mission, Task& task, ev::retry_task&& event, Effects& effects) {
  if (!in(task.estado, {TaskState::trabalhando, TaskState::esperando_voce, TaskState::bloqueada, TaskState::falhou,
                        TaskState::preparo_falhou, TaskState::conflito_nas_dependencias})) {
    return false;
  }
  // The other accepted states come from runs that have already ended, so there is no agent to
  // stop.
  if (task.estado == TaskState::trabalhando || task.estado == TaskState::esperando_voce) {
    add(effects, EffectKind::stop_task_agent, task.id());
  }
  forget_deliveries(mission, task.id());
  if (event.agente) set_task_agent(task.plano, *event.agente);
  // ajustes_automaticos is not reset, so a retry does not grant a new round of automatic
  // adjustments.
  task.estado = TaskState::na_fila;
  task.resumo.reset();
  task.motivo.reset();
  task.merges_pendentes.clear();
  task.marcadores.clear();
  task.uso_liberado = false;
  task.conflito_dependencias = false;
  // The task competes by ordem like the rest: a lower one in the queue goes first, or this one may
  // already be preparando on return.
  start_queued_tasks(mission, effects);
  return true;
}

bool apply(Mission& mission, Task& task, ev::paused_for_usage&& event, Effects& effects) {
  if (task.estado != TaskState::preparando) return false;
  task.estado = TaskState::pausada_por_uso;
  task.pausa_uso = std::move(event.pausa);
  start_queued_tasks(mission, effects);
  return true;
}

bool apply(Mission& mission, Task& task, ev::continue_despite_usage&&, Effects& effects) {
  if (task.estado != TaskState::pausada_por_uso) return false;
  requeue(mission, task);
  // requeue leaves this flag to its callers. finish_task_as, retry_task and switch_paused_agent
  // clear it again.
  task.uso_liberado = true;
  start_queued_tasks(mission, effects);
  return true;
}

bool apply(Mission& mission, Task& task, ev::switch_paused_agent&& event, Effects& effects) {
  if (task.estado != TaskState::pausada_por_uso) return false;
  requeue(mission, task);
  set_task_agent(task.plano, event.agente);
  // A permission given for the previous agent does not carry over to the new one.
  task.uso_liberado = false;
  start_queued_tasks(mission, effects);
  return true;
}

bool apply(Mission& mission, Task& task, ev::usage_available&&, Effects& effects) {
  if (task.estado != TaskState::pausada_por_uso) return false;
  // Leaves uso_liberado alone: usage became available, so nobody had to decide to go on despite
  // the limit.
  requeue(mission, task);
  start_queued_tasks(mission, effects);
  return true;
}

bool apply(Mission& mission, Task& task, ev::mark_ready&&, Effects& effects) {
  if (task.estado == TaskState::trabalhando || task.estado == TaskState::esperando_voce) {
    add(effects, EffectKind::stop_task_agent, task.id());
  } else if (!in(task.estado, {TaskState::bloqueada, TaskState::falhou, TaskState::preparo_falhou,
                               TaskState::conflito_nas_dependencias})) {
    return false;
  }
  // Ending as pronta rather than em_revisao means the aceite, if there is one, still has to run.
  finish_task_as(mission, task, {TaskState::pronta, tr("marcada pronta por você", "marked ready by you"), std::nullopt},
                 effects);
  return true;
}

bool apply(Mission& mission, Task& task, ev::acceptance_result&& event, Effects& effects) {
  if (task.estado != TaskState::testando) return false;
  // Provisional: request_adjustment at the end may move the task on to trabalhando.
  task.estado = TaskState::em_revisao;
  task.aceite_codigo = event.codigo;
  const bool failed = event.codigo && *event.codigo != 0;
  const bool silent_failure = failed && event.sem_saida;
  // Drops the reason left by an earlier silent failure and keeps other reasons. Prefixes are
  // compared because the exit code varies; they must match the opening of both texts below.
  if (!silent_failure &&
      (starts_with(task.motivo, "o aceite saiu com ") || starts_with(task.motivo, "verification exited with "))) {
    task.motivo.reset();
  }
  if (silent_failure) {
    task.motivo = fmt::format(
        fmt::runtime(tr("o aceite saiu com {} sem imprimir nada — confira o comando (ex.: npx num projeto pnpm)",
                        "verification exited with {} without printing anything — check the command (e.g. npx "
                        "in a pnpm project)")),
        *event.codigo);
    task.aceite_resultado = AceiteResultado::falhou;
  } else if (!event.codigo) {
    task.aceite_resultado = AceiteResultado::interrompido;
  } else if (*event.codigo == 0) {
    task.aceite_resultado = AceiteResultado::passou;
    // A pass restores the full allowance of automatic adjustments; an interrupted run leaves the
    // count as it is.
    task.ajustes_automaticos = 0;
  } else {
    task.aceite_resultado = AceiteResultado::falhou;
  }
  // The count is tested before it is raised, so failures at 0, 1 and 2 send the task back and
  // leave it at 3; the next failure stays in em_revisao for the user. A silent failure is left out
  // because it points at the command, not the code. When an adjustment goes out,
  // request_adjustment clears the aceite_resultado set above.
  if (task.plano.aceite && failed && !event.sem_saida && task.ajustes_automaticos <= 2) {
    ++task.ajustes_automaticos;
    request_adjustment(mission, task,
                       fmt::format(fmt::runtime(tr("O comando de aceite falhou (código {}). Ajuste o código até ele "
                                                   "passar: rode `{}` e só termine quando sair com 0.",
                                                   "The verification command failed (exit code {}). Fix the code "
                                                   "until it passes: run `{}` and only finish when it exits with 0.")),
                                   *event.codigo, *task.plano.aceite),
                       effects);
  }
  return true;
}

bool apply(Mission&, Task& task, ev::rerun_acceptance&&, Effects& effects) {
  if (task.estado != TaskState::em_revisao || !task.plano.aceite) return false;
  task.aceite_codigo.reset();
  task.aceite_resultado.reset();
  task.estado = TaskState::testando;
  add(effects, EffectKind::run_acceptance, task.id());
  return true;
}

}  // namespace morvik::maestro::rules
