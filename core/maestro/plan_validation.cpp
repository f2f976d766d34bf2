/*
 * Turns the plan text into a ValidatedPlan or the first fault found. The text is read into raw
 * records, each task and then each resource is converted, and the graph, resource and attachment
 * checks run over the converted lists before the final acceptance command is looked at. That order
 * decides which fault the user sees when a plan has several, and the tests fix it.
 */
#include "core/maestro/plan_validation.hpp"

#include <algorithm>
#include <limits>

#include "core/base/nome_do_modelo.hpp"
#include "core/maestro/plan_file.hpp"
#include "core/maestro/plan_messages.hpp"

namespace morvik::maestro {
namespace {

using plan_messages::bad_simultaneas;
using plan_messages::fail;
using plan_messages::is_blank;

// These bounds make the later casts to 32 bits lossless: 4294967295 passes, while 4294967296,
// which would wrap to 0, is refused.
bool is_task_id(std::int64_t value) { return value >= 1 && value <= std::numeric_limits<std::uint32_t>::max(); }

// Written by hand and not derived from AgentKind, so a change to the accepted agent names has to
// be repeated here.
std::string agent_names() {
  return tr("claude, codex, antigravity ou opencode", "claude, codex, antigravity, or opencode");
}

std::string type_names(const std::vector<TipoTarefa>& tipos) {
  // This phrase stands in for the list inside the callers' messages, which would otherwise show an
  // empty gap.
  if (tipos.empty()) return tr("nenhum tipo definido", "no task types defined");
  std::string names;
  for (const TipoTarefa& tipo : tipos) {
    if (!names.empty()) names += ", ";
    names += tipo.nome;
  }
  return names;
}

// A type named in the plan decides agent, model and effort, whatever the
// plan's `agente` says; without one the agent must be named exactly.
Resultado<void> resolve_agent(const RawTask& raw, const std::vector<TipoTarefa>& tipos, PlannedTask& task) {
  // A blank tipo counts as none, so " " falls through to agente. The view points into raw.tipo and
  // needs raw to stay alive.
  const std::string_view tipo = raw.tipo ? trim_unicode_whitespace(*raw.tipo) : std::string_view();
  if (!tipo.empty()) {
    auto match = std::find_if(tipos.begin(), tipos.end(),
                              [&](const TipoTarefa& t) { return workspace::task_type_name_matches(t, tipo); });
    if (match == tipos.end()) {
      return fail("tarefa {}: tipo desconhecido \"{}\" (use {})", "task {}: unknown task type \"{}\" (use {})", task.id,
                  tipo, type_names(tipos));
    }
    // The model is checked before the task is touched, and only for a type the plan really uses.
    if (match->modelo) {
      if (auto modelo = check_model_name(*match->modelo); !modelo) {
        return fail("tarefa {}: tipo \"{}\": {}", "task {}: task type \"{}\": {}", task.id, match->nome,
                    modelo.error().texto);
      }
    }
    task.agente = match->agente;
    // Takes the type's own spelling, so a plan that says "ARQUITETURA" yields "Arquitetura".
    task.tipo = match->nome;
    task.modelo = match->modelo;
    task.esforco = match->esforco;
    return {};
  }
  // Unlike tipo, agente is not trimmed: " claude" is an unknown agent.
  if (raw.agente) {
    const auto agente = workspace::agent_kind_from_name(*raw.agente);
    if (!agente) {
      return fail("tarefa {}: agente desconhecido \"{}\" (use {})", "task {}: unknown agent \"{}\" (use {})", task.id,
                  *raw.agente, agent_names());
    }
    task.agente = *agente;
    return {};
  }
  return fail("tarefa {}: sem tipo nem agente (tipos: {}; agentes: {})",
              "task {}: missing both type and agent (types: {}; agents: {})", task.id, type_names(tipos),
              agent_names());
}

Resultado<PlannedTask> convert_task(const RawTask& raw, const std::vector<TipoTarefa>& tipos) {
  if (!is_task_id(raw.id)) {
    return fail("tarefa: id {} inválido (ids são inteiros a partir de 1)",
                "task: invalid id {} (ids are integers starting at 1)", raw.id);
  }
  PlannedTask task{.id = static_cast<std::uint32_t>(raw.id), .titulo = raw.titulo, .descricao = raw.descricao};
  // Only the range is checked here; whether the task exists is left to check_plan_graph, which
  // needs the full list. Repeats are kept, so [1, 1] stays as it is.
  for (std::int64_t dependency : raw.depende_de) {
    if (!is_task_id(dependency)) {
      return fail("tarefa {}: dependência: id {} inválido (ids são inteiros a partir de 1)",
                  "task {}: dependency: invalid id {} (ids are integers starting at 1)", task.id, dependency);
    }
    task.depende_de.push_back(static_cast<std::uint32_t>(dependency));
  }
  if (auto resolved = resolve_agent(raw, tipos, task); !resolved) return std::unexpected(resolved.error());
  // A blank command is dropped as if absent; any other keeps its outer blanks, as in " npm test ".
  if (raw.aceite && !is_blank(*raw.aceite)) task.aceite = raw.aceite;
  task.area = raw.area;
  task.anexos = raw.anexos;
  for (const std::string& recurso : raw.recursos) {
    // Keeps the first mention in plan order: db, db, porta becomes db, porta.
    if (std::find(task.recursos.begin(), task.recursos.end(), recurso) == task.recursos.end()) {
      task.recursos.push_back(recurso);
    }
  }
  return task;
}

}  // namespace

Resultado<ValidatedPlan> validate_plan(std::string_view text, const std::vector<std::string>& request_attachments,
                                       const std::vector<TipoTarefa>& tipos) {
  auto raw = read_raw_plan(text);
  // Only the prefix follows the UI language; the reader's text inside it stays English.
  if (!raw) return fail("JSON inválido: {}", "invalid JSON: {}", raw.error().texto);
  if (raw->tarefas.empty()) return fail("o plano não tem nenhuma tarefa", "the plan has no tasks");
  ValidatedPlan plan;
  for (const RawTask& raw_task : raw->tarefas) {
    auto task = convert_task(raw_task, tipos);
    if (!task) return std::unexpected(task.error());
    plan.tarefas.push_back(std::move(*task));
  }
  for (const RawRecurso& raw_recurso : raw->recursos) {
    // Absent or null means 2, but a written 0 is kept and refused on the next line. That test must
    // come before the unsigned cast, where -1 would turn into a huge limit.
    const std::int64_t simultaneas = raw_recurso.simultaneas.value_or(2);
    if (simultaneas < 1) return bad_simultaneas(raw_recurso.nome, simultaneas);
    plan.recursos.push_back({.nome = raw_recurso.nome,
                             .descricao = raw_recurso.descricao,
                             .simultaneas = static_cast<std::uint64_t>(simultaneas)});
  }
  if (auto graph = check_plan_graph(plan.tarefas); !graph) return std::unexpected(graph.error());
  if (auto resources = validate_plan_resources(plan.recursos, plan.tarefas); !resources) {
    return std::unexpected(resources.error());
  }
  // This call rewrites the attachments in place and may stop halfway, which does no harm because
  // plan is local and dropped on failure.
  if (auto attachments = check_task_attachments(plan.tarefas, request_attachments); !attachments) {
    return std::unexpected(attachments.error());
  }
  plan.aceite_final = std::string(trim_unicode_whitespace(raw->aceite_final));
  if (plan.aceite_final.empty()) {
    return fail("o plano não tem aceite final (comando que testa o projeto inteiro)",
                "the plan has no final verification command (which tests the entire project)");
  }
  return plan;
}

}  // namespace morvik::maestro
