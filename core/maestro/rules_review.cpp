// Review, consolidation into the integration branch, landing, cleanup and the
// way back from failed work.
#include <utility>

#include "core/maestro/admission.hpp"
#include "core/maestro/rules_internal.hpp"

namespace morvik::maestro::rules {
namespace {

// A value from check_mission_event is an objection to the event. The event is taken by value, so a
// rule that passes its own named event hands in a copy and can still move the strings out
// afterwards.
bool refused(const Mission& mission, MissionEvent event) { return check_mission_event(mission, event).has_value(); }

// Stuck and failed tasks qualify, and so does one in review. An approved task has to go back
// through unapprove first, and a running one is turned away.
bool is_discardable(TaskState state) {
  return state == TaskState::bloqueada || state == TaskState::falhou || state == TaskState::preparo_falhou ||
         state == TaskState::conflito_nas_dependencias || state == TaskState::em_revisao;
}

// Direct merges go one task at a time, in integration order.
bool is_next_direct_merge(const Mission& mission, std::uint32_t tarefa) {
  // While an agent does the joining, reports of direct merges are refused. With approved tasks in
  // the order 2, 1, 3, a report for 1 waits until 2 is integrada, and a second report for 2 fails
  // because 2 has left the approved list.
  if (mission.estado != MissionState::consolidando || consolidating_by_agent(mission)) return false;
  const std::vector<std::uint32_t> order = approved_task_ids(mission);
  return !order.empty() && order.front() == tarefa;
}

// This phase has no state of its own: consolidando without an approved task means the merging is
// over and a verdict is due.
bool final_acceptance_awaited(const Mission& mission) {
  return mission.estado == MissionState::consolidando && !has_approved_task(mission);
}

// Gives an acceptance outcome a place to go when the mission has no record. An existing record is
// returned as it is, so its resumo and sem_agente survive.
Consolidacao& consolidation_record(Mission& mission) {
  if (!mission.consolidacao) mission.consolidacao.emplace();
  return *mission.consolidacao;
}

}  // namespace

bool apply(Mission& mission, Task& task, ev::approve&& event, Effects&) {
  if (task.estado != TaskState::em_revisao || refused(mission, event)) return false;
  task.estado = TaskState::aprovada;
  return true;
}

// Works from aprovada alone, so a task that is already integrada cannot return to review this way.
bool apply(Mission&, Task& task, ev::unapprove&&, Effects&) {
  if (task.estado != TaskState::aprovada) return false;
  task.estado = TaskState::em_revisao;
  return true;
}

bool apply(Mission& mission, Task& task, ev::request_changes&& event, Effects& effects) {
  if (task.estado != TaskState::em_revisao) return false;
  request_adjustment(mission, task, std::move(event.comentario), effects);
  // Comes after request_adjustment so the count ends at 0 whatever that call does to it. A comment
  // from the user thus gives the task a new set of automatic rounds.
  task.ajustes_automaticos = 0;
  return true;
}

bool apply(Mission& mission, Task& task, ev::discard&& event, Effects& effects) {
  if (!is_discardable(task.estado) || refused(mission, event)) return false;
  // The list is finished before a state changes, so the dependents are looked up on the untouched
  // mission. The id check below keeps the task itself from being listed twice.
  std::vector<std::uint32_t> going{task.id()};
  for (std::uint32_t id : task_dependents(mission, task.id())) {
    if (id != task.id()) going.push_back(id);
  }
  for (std::uint32_t id : going) {
    Task* gone = mission_task(mission, id);
    // The old state has to be read before it is overwritten, since descartada no longer tells
    // whether an agent was open. With 1 in review, 2 preparing and 3 waiting, only 2 gets a stop.
    if (has_open_agent(gone->estado)) add(effects, EffectKind::stop_task_agent, id);
    gone->estado = TaskState::descartada;
  }
  // Last, because a discarded task may have held a slot or a resource that a queued one can now
  // take.
  start_queued_tasks(mission, effects);
  return true;
}

bool apply(Mission& mission, ev::consolidate&& event, Effects& effects) {
  if (mission.estado != MissionState::executando || refused(mission, event)) return false;
  mission.erro.reset();
  mission.estado = MissionState::consolidando;
  mission.consolidacao = Consolidacao{};
  // The agent works in what this effect sets up, so it has to be issued before the agent's start.
  add(effects, EffectKind::prepare_integration);
  add(effects, EffectKind::start_consolidation_agent);
  return true;
}

bool apply(Mission& mission, ev::consolidation_ready&& event, Effects& effects) {
  if (!agent_consolidation_open(mission)) return false;
  for (Task& task : mission.tarefas) {
    // Taking the tasks out of aprovada is also what makes final_acceptance_awaited true, so the
    // result of the run requested below will be accepted.
    if (task.estado == TaskState::aprovada) task.estado = TaskState::integrada;
  }
  Consolidacao& record = *mission.consolidacao;
  record.resumo = std::move(event.resumo);
  record.motivo.reset();
  record.aceite_codigo.reset();
  record.aceite_sem_saida = false;
  record.aceite_rodou = false;
  add(effects, EffectKind::run_final_acceptance);
  return true;
}

bool apply(Mission& mission, ev::consolidation_blocked&& event, Effects&) {
  if (!agent_consolidation_open(mission)) return false;
  mission.consolidacao->motivo = std::move(event.motivo);
  // The approved tasks keep their state, which lets adjust_consolidation or back_to_review
  // continue from here.
  mission.estado = MissionState::consolidacao_incompleta;
  return true;
}

bool apply(Mission& mission, ev::consolidation_without_agent&&, Effects& effects) {
  if (!agent_consolidation_open(mission)) return false;
  // Set before the first merge is issued, because is_next_direct_merge refuses reports while the
  // agent mode is on. The record stays, so use_consolidation_agent, which wants none, remains
  // refused.
  mission.consolidacao->sem_agente = true;
  integrate_next(mission, effects);
  return true;
}

// The code is recorded, not judged: the user decides what a failing final
// acceptance means.
bool apply(Mission& mission, ev::final_acceptance_result&& event, Effects&) {
  if (!final_acceptance_awaited(mission)) return false;
  Consolidacao& record = consolidation_record(mission);
  record.aceite_codigo = event.codigo;
  record.aceite_sem_saida = event.sem_saida;
  // Tells a run that took place from consolidation_finished, which reaches the same state with
  // this flag false.
  record.aceite_rodou = true;
  mission.estado = MissionState::consolidada;
  return true;
}

bool apply(Mission& mission, ev::consolidation_finished&&, Effects&) {
  if (!final_acceptance_awaited(mission)) return false;
  Consolidacao& record = consolidation_record(mission);
  // A rerun leaves the previous result in the record, so it has to be cleared here or it would
  // pass for a new one.
  record.aceite_codigo.reset();
  record.aceite_sem_saida = false;
  record.aceite_rodou = false;
  mission.estado = MissionState::consolidada;
  return true;
}

bool apply(Mission& mission, ev::adjust_consolidation&& event, Effects& effects) {
  const bool settled = mission.estado == MissionState::consolidada ||
                       mission.estado == MissionState::consolidacao_incompleta;
  // The agent mode is checked before the record is dereferenced below.
  if (!settled || !consolidating_by_agent(mission) || refused(mission, event)) return false;
  mission.erro.reset();
  // The next consolidation_ready needs approved tasks. Without this step the mission would enter
  // consolidando looking as if it awaited the final acceptance.
  integrated_back_to_approved(mission);
  Consolidacao& record = *mission.consolidacao;
  record.motivo.reset();
  record.aceite_codigo.reset();
  record.aceite_sem_saida = false;
  record.aceite_rodou = false;
  mission.estado = MissionState::consolidando;
  // The 0 stands where other effects carry a task id; this one concerns the whole mission.
  add(effects, EffectKind::send_consolidation_adjustment, 0, std::move(event.texto));
  return true;
}

bool apply(Mission& mission, ev::rerun_final_acceptance&&, Effects& effects) {
  if (mission.estado != MissionState::consolidada) return false;
  mission.erro.reset();
  mission.estado = MissionState::consolidando;
  // The tasks stay integrada, so the mission awaits the acceptance at once. A missing record is
  // created as sem_agente, since no agent is at work on it.
  if (!mission.consolidacao) mission.consolidacao = Consolidacao{.sem_agente = true};
  add(effects, EffectKind::run_final_acceptance);
  return true;
}

bool apply(Mission& mission, ev::task_integrated&& event, Effects& effects) {
  if (!is_next_direct_merge(mission, event.tarefa)) return false;
  mission_task(mission, event.tarefa)->estado = TaskState::integrada;
  // Issues the merge of the next approved task, or the final acceptance once none is left.
  integrate_next(mission, effects);
  return true;
}

bool apply(Mission& mission, ev::integration_conflict&& event, Effects& effects) {
  if (!is_next_direct_merge(mission, event.tarefa)) return false;
  mission.estado = MissionState::conflito_integracao;
  // The task stays aprovada while the conflict is open; its id is kept so that conflict_resolved
  // knows which one to mark.
  mission.conflito =
      Conflito{.etapa = EtapaConflito::integracao, .arquivos = std::move(event.arquivos), .tarefa = event.tarefa};
  add(effects, EffectKind::open_conflict_agent);
  return true;
}

bool apply(Mission& mission, ev::use_consolidation_agent&&, Effects& effects) {
  const bool merging = mission.estado == MissionState::consolidando ||
                       mission.estado == MissionState::conflito_integracao;
  // A record of either mode refuses the event, and consolidate creates one, so this serves
  // missions that reached merging without it.
  if (!merging || mission.consolidacao) return false;
  mission.conflito.reset();
  mission.erro.reset();
  mission.estado = MissionState::consolidando;
  mission.consolidacao = Consolidacao{};
  add(effects, EffectKind::start_consolidation_agent);
  return true;
}

bool apply(Mission& mission, ev::back_to_review&&, Effects& effects) {
  if (mission.estado != MissionState::consolidada && mission.estado != MissionState::consolidacao_incompleta) {
    return false;
  }
  mission.erro.reset();
  // Saved before estado is overwritten, because operation_failed returns to it. The record and the
  // tasks are left alone until back_to_review_done, so a failed attempt loses nothing.
  mission.anterior = mission.estado;
  mission.estado = MissionState::voltando;
  add(effects, EffectKind::leave_integration);
  return true;
}

bool apply(Mission& mission, ev::back_to_review_done&&, Effects&) {
  if (mission.estado != MissionState::voltando) return false;
  integrated_back_to_approved(mission);
  mission.conflito.reset();
  mission.consolidacao.reset();
  mission.estado = MissionState::executando;
  mission.anterior.reset();
  return true;
}

bool apply(Mission& mission, ev::land&&, Effects& effects) {
  if (mission.estado != MissionState::consolidada) return false;
  mission.erro.reset();
  mission.estado = MissionState::levando;
  add(effects, EffectKind::perform_landing);
  return true;
}

bool apply(Mission& mission, ev::landed&&, Effects& effects) {
  if (mission.estado != MissionState::levando) return false;
  begin_cleanup(mission, MissionState::concluida, effects);
  return true;
}

bool apply(Mission& mission, ev::landing_conflict&& event, Effects& effects) {
  if (mission.estado != MissionState::levando) return false;
  mission.estado = MissionState::conflito_final;
  // An empty tarefa marks a conflict of the whole landing rather than of one task's merge.
  mission.conflito = Conflito{.etapa = EtapaConflito::final, .arquivos = std::move(event.arquivos), .tarefa = {}};
  add(effects, EffectKind::open_conflict_agent);
  return true;
}

bool apply(Mission& mission, ev::conflict_resolved&&, Effects& effects) {
  if (mission.estado == MissionState::conflito_final) {
    begin_cleanup(mission, MissionState::concluida, effects);
    return true;
  }
  if (mission.estado != MissionState::conflito_integracao) return false;
  // The task whose merge stopped, else the first approved one.
  Task* task = nullptr;
  // The id is read before the conflict is reset below. The pointer leads into mission.tarefas, so
  // it outlives that reset; it stays null when nothing is approved.
  if (mission.conflito && mission.conflito->tarefa) {
    task = mission_task(mission, *mission.conflito->tarefa);
  } else if (const std::vector<std::uint32_t> order = approved_task_ids(mission); !order.empty()) {
    task = mission_task(mission, order.front());
  }
  mission.conflito.reset();
  if (task) task->estado = TaskState::integrada;
  integrate_next(mission, effects);
  return true;
}

bool apply(Mission& mission, ev::abort_conflict&&, Effects& effects) {
  if (mission.estado == MissionState::conflito_integracao) {
    abandon_integration(mission, effects);
    return true;
  }
  if (mission.estado != MissionState::conflito_final) return false;
  mission.conflito.reset();
  // The consolidation itself is intact, so the mission can be landed again.
  mission.estado = MissionState::consolidada;
  return true;
}

bool apply(Mission& mission, ev::cleanup&&, Effects& effects) {
  if (mission.estado != MissionState::concluida && mission.estado != MissionState::cancelada) return false;
  mission.erro.reset();
  // Passing the current state makes cleanup end where it began, so a cancelled mission does not
  // come out as concluida.
  begin_cleanup(mission, mission.estado, effects);
  return true;
}

bool apply(Mission& mission, ev::cleanup_done&&, Effects&) {
  if (mission.estado != MissionState::limpando) return false;
  mission.estado = mission.anterior.value_or(MissionState::concluida);
  mission.anterior.reset();
  return true;
}

bool apply(Mission& mission, ev::operation_failed&& event, Effects& effects) {
  switch (mission.estado) {
    case MissionState::consolidando: abandon_integration(mission, effects); break;
    // An open conflict stays open: the error is noted and the user can still resolve or abort.
    case MissionState::conflito_integracao:
    case MissionState::conflito_final: break;
    case MissionState::voltando:
      mission.estado = mission.anterior.value_or(MissionState::consolidada);
      mission.anterior.reset();
      break;
    // Needs no anterior, since land accepts the mission from consolidada alone.
    case MissionState::levando: mission.estado = MissionState::consolidada; break;
    case MissionState::limpando:
      mission.estado = mission.anterior.value_or(MissionState::concluida);
      mission.anterior.reset();
      break;
    // Elsewhere a late failure is dropped, and an error already shown is not replaced.
    default: return false;
  }
  // Written after the step back, so the new message is what remains.
  mission.erro = std::move(event.erro);
  return true;
}

}  // namespace morvik::maestro::rules
