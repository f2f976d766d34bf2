#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/maestro/mission_state.hpp"
#include "core/workspace/agent_kind.hpp"

namespace morvik::maestro {

using workspace::AgentKind;
using workspace::Esforco;

// Outcome of a task's last acceptance run; absent when it has not run.
enum class AceiteResultado { passou, falhou, sem_teste, interrompido };

// Why a task is held back for usage: the window that reached its limit and
// another agent the user may move the task to.
struct PausaUso {
  std::string provedor{};
  std::string janela{};
  double pct = 0;
  std::string origem{};
  std::optional<std::int64_t> reinicia_em{};
  std::optional<AgentKind> sugestao{};

  bool operator==(const PausaUso&) const = default;
};

// A shared resource of the plan: how many running tasks may use it at once.
struct Recurso {
  std::string nome{};
  std::string descricao{};
  std::uint64_t simultaneas = 2;

  bool operator==(const Recurso&) const = default;
};

// A notice from the mission's author to every task, with the tasks that got it.
struct AvisoGeral {
  std::string texto{};
  std::int64_t em = 0;  // seconds since the Unix epoch, set by the sender
  std::vector<std::uint32_t> entregue{};

  bool operator==(const AvisoGeral&) const = default;
};

enum class EtapaConflito { integracao, final };

// An open merge conflict: integrating one task, or landing (no task).
struct Conflito {
  EtapaConflito etapa = EtapaConflito::integracao;
  std::vector<std::string> arquivos{};
  std::optional<std::uint32_t> tarefa{};

  bool operator==(const Conflito&) const = default;
};

// The consolidation in progress. With `sem_agente` the approved tasks are
// merged one by one instead of by the consolidation agent.
struct Consolidacao {
  std::optional<std::string> resumo{};
  std::optional<std::string> motivo{};
  std::optional<std::int32_t> aceite_codigo{};
  bool aceite_sem_saida = false;
  bool sem_agente = false;
  bool aceite_rodou = false;

  bool operator==(const Consolidacao&) const = default;
};

// A task as planned (validated plan or plan editor).
struct PlannedTask {
  std::uint32_t id = 0;
  std::string titulo{};
  std::string descricao{};
  AgentKind agente = AgentKind::claude;
  std::vector<std::uint32_t> depende_de{};
  std::vector<std::string> area{};
  std::optional<std::string> aceite{};
  std::vector<std::string> anexos{};
  std::optional<std::string> tipo{};
  std::optional<std::string> modelo{};
  std::optional<Esforco> esforco{};
  std::vector<std::string> recursos{};

  bool operator==(const PlannedTask&) const = default;
};

// Another agent drops the model and effort chosen for the previous one; the
// same agent changes nothing.
void set_task_agent(PlannedTask& task, AgentKind agente);

struct Task {
  PlannedTask plano{};
  std::uint32_t ordem = 0;  // position in the plan from 1; the key of every ordering
  TaskState estado = TaskState::aguardando;
  std::optional<std::string> resumo{};
  std::optional<std::string> motivo{};
  std::optional<std::string> base_tarefa{};  // carried for the diff, never set by the rules
  std::optional<AceiteResultado> aceite_resultado{};
  std::optional<std::int32_t> aceite_codigo{};
  std::vector<std::string> ajustes{};
  std::uint32_t ajustes_automaticos = 0;
  std::optional<std::string> aviso{};
  std::optional<PausaUso> pausa_uso{};
  bool uso_liberado = false;
  bool conflito_dependencias = false;
  std::vector<std::string> merges_pendentes{};
  std::vector<std::string> marcadores{};

  std::uint32_t id() const { return plano.id; }
  bool operator==(const Task&) const = default;
};

// One mission as the rules see it. Only the rules change it, apart from
// `paralelo`, which the application sets from the project's setting.
struct Mission {
  std::int64_t id = 0;
  std::vector<Task> tarefas{};  // plan order
  MissionState estado = MissionState::planejando;
  std::optional<Conflito> conflito{};  // exactly in conflito_integracao and conflito_final
  std::optional<std::string> erro{};
  std::optional<MissionState> anterior{};  // exactly in voltando and limpando
  std::optional<Consolidacao> consolidacao{};
  std::vector<Recurso> recursos{};
  std::vector<AvisoGeral> avisos{};
  std::uint32_t paralelo = 3;

  bool operator==(const Mission&) const = default;
};

// The first task with that id, or null.
const Task* mission_task(const Mission& mission, std::uint32_t id);
Task* mission_task(Mission& mission, std::uint32_t id);

// The mission's tasks in `ordem` order (stable: equal `ordem` keeps plan order).
std::vector<const Task*> tasks_by_ordem(const Mission& mission);
std::vector<Task*> tasks_by_ordem(Mission& mission);

bool has_approved_task(const Mission& mission);
// The consolidation runs by agent (not by direct merges).
bool consolidating_by_agent(const Mission& mission);
// Consolidando by agent with an approved task left: the agent is at work and
// its result is awaited.
bool agent_consolidation_open(const Mission& mission);

// The approved tasks in the order their branches are merged: a task comes
// after the approved tasks it depends on; a cycle keeps `ordem` order.
std::vector<std::uint32_t> approved_task_ids(const Mission& mission);

// The tasks, in plan order, that still owe the notice at that position.
std::vector<std::uint32_t> notice_pending_tasks(const Mission& mission, std::size_t notice);

// The texts of the notices the task has not received, in notice order.
std::vector<std::string> pending_notices_for_task(const Mission& mission, std::uint32_t id);

// For a task in na_fila, the resource that holds it back.
std::optional<std::string> task_waiting_resource(const Mission& mission, std::uint32_t id);

// The first of the task's resources whose running users reached its limit.
std::optional<std::string> blocking_resource(const Mission& mission, const Task& task);

// Every task depending on it directly or transitively, except descartada
// ones, in `ordem` order.
std::vector<std::uint32_t> task_dependents(const Mission& mission, std::uint32_t id);

// Decimal ids joined by ", ".
std::string join_ids(const std::vector<std::uint32_t>& ids);

}  // namespace morvik::maestro
