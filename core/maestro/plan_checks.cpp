/*
 * Checks a plan in three independent steps: its tasks and dependencies, its resources, and its
 * attachments. Each stops at the first fault and returns a message in the current language, so the
 * order of the checks decides which fault the user sees. The graph and resource checks only read
 * the plan, while the attachment check also rewrites entries to the full paths given in the
 * request.
 */
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/maestro/plan_messages.hpp"
#include "core/maestro/plan_validation.hpp"

namespace morvik::maestro {
namespace {

using plan_messages::bad_simultaneas;
using plan_messages::fail;
using plan_messages::is_blank;

// Works on bytes, so a letter such as "ç" fails because its UTF-8 bytes are outside the ranges. A
// lone "-" passes.
bool is_resource_name(std::string_view nome) {
  return !nome.empty() && nome.size() <= 40 && std::all_of(nome.begin(), nome.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The last path component, with either slash as a separator.
std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Depth-first search with its own stack, so a long dependency chain cannot exhaust the call stack.
// `path` holds the tasks from the root to the current one, and meeting a task marked `visiting`
// means the path has closed on itself. Ids must be unique and dependencies must exist before this
// runs.
Resultado<void> find_cycle(const std::vector<PlannedTask>& tarefas) {
  std::unordered_map<std::uint32_t, std::size_t> index;
  for (std::size_t i = 0; i < tarefas.size(); ++i) index.emplace(tarefas[i].id, i);
  enum class Mark { unvisited, visiting, finished };
  std::vector<Mark> marks(tarefas.size(), Mark::unvisited);
  struct Frame {
    std::size_t task;
    std::size_t next_dependency;
  };
  for (std::size_t root = 0; root < tarefas.size(); ++root) {
    if (marks[root] != Mark::unvisited) continue;
    std::vector<Frame> path{{root, 0}};
    marks[root] = Mark::visiting;
    while (!path.empty()) {
      Frame& frame = path.back();
      const std::vector<std::uint32_t>& dependencies = tarefas[frame.task].depende_de;
      if (frame.next_dependency == dependencies.size()) {
        // Finished tasks are not walked again, so a diamond or a repeated dependency is not taken
        // for a cycle.
        marks[frame.task] = Mark::finished;
        path.pop_back();
        continue;
      }
      // The index moves on before the push below, because push_back may move the frames and leave
      // `frame` dangling. An unknown id would make at() throw.
      const std::size_t dependency = index.at(dependencies[frame.next_dependency++]);
      if (marks[dependency] == Mark::unvisited) {
        marks[dependency] = Mark::visiting;
        path.push_back({dependency, 0});
      } else if (marks[dependency] == Mark::visiting) {
        // Leaves out the tasks that only lead to the cycle: with 5 → 6 → 7 → 6 the path is 5, 6,
        // 7, the start is 6, and the text is "6 → 7 → 6".
        auto start = std::find_if(path.begin(), path.end(), [&](const Frame& f) { return f.task == dependency; });
        std::string cycle;
        for (auto it = start; it != path.end(); ++it) cycle += fmt::format("{} → ", tarefas[it->task].id);
        cycle += std::to_string(tarefas[dependency].id);
        return fail("ciclo: {}", "cycle: {}", cycle);
      }
    }
  }
  return {};
}

}  // namespace

Resultado<void> check_plan_graph(const std::vector<PlannedTask>& tarefas) {
  std::unordered_set<std::uint32_t> ids;
  for (const PlannedTask& task : tarefas) {
    if (task.id == 0) {
      return fail("tarefa com id 0 (ids são inteiros a partir de 1)",
                  "task with id 0 (ids are integers starting at 1)");
    }
    if (!ids.insert(task.id).second) {
      return fail("id {} repetido: cada tarefa precisa de um id próprio", "duplicate id {}: each task needs its own id",
                  task.id);
    }
    if (is_blank(task.titulo)) return fail("tarefa {}: o título está vazio", "task {}: the title is empty", task.id);
  }
  // A second pass, once all ids are known, so a task may depend on one that comes later in the
  // list.
  for (const PlannedTask& task : tarefas) {
    for (std::uint32_t dependency : task.depende_de) {
      if (!ids.contains(dependency)) {
        return fail("tarefa {}: depende da tarefa {}, que não existe",
                    "task {}: depends on task {}, which does not exist", task.id, dependency);
      }
    }
  }
  return find_cycle(tarefas);
}

Resultado<void> validate_plan_resources(const std::vector<Recurso>& recursos, const std::vector<PlannedTask>& tarefas) {
  // The views point into `recursos`, which outlives the set, so no name is copied.
  std::unordered_set<std::string_view> names;
  for (const Recurso& recurso : recursos) {
    if (!is_resource_name(recurso.nome)) {
      return fail("recurso \"{}\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)",
                  "resource \"{}\": invalid name (use lowercase letters, digits, and hyphens, up to 40 characters)",
                  recurso.nome);
    }
    if (!names.insert(recurso.nome).second) {
      return fail("recurso {} repetido: cada recurso precisa de um nome próprio",
                  "resource {} repeated: each resource needs its own name", recurso.nome);
    }
    if (recurso.simultaneas == 0) return bad_simultaneas(recurso.nome, 0);
  }
  for (const PlannedTask& task : tarefas) {
    for (const std::string& name : task.recursos) {
      if (!names.contains(name)) {
        return fail("tarefa {}: recurso {} não está entre os recursos do plano",
                    "task {}: resource {} is not among the plan resources", task.id, name);
      }
    }
  }
  return {};
}

Resultado<void> check_task_attachments(std::vector<PlannedTask>& tarefas,
                                       const std::vector<std::string>& request_attachments) {
  for (PlannedTask& task : tarefas) {
    std::vector<std::string> resolved;
    for (const std::string& entry : task.anexos) {
      // An exact match is tried first. Only an entry without "/" falls back to comparing file
      // names, and the first request path with that name wins.
      auto chosen = std::find(request_attachments.begin(), request_attachments.end(), entry);
      if (chosen == request_attachments.end() && entry.find('/') == std::string::npos) {
        chosen = std::find_if(request_attachments.begin(), request_attachments.end(),
                              [&](const std::string& path) { return file_name(path) == file_name(entry); });
      }
      if (chosen == request_attachments.end()) {
        return fail("tarefa {}: anexo {} não está entre os anexos do pedido",
                    "task {}: attachment {} is not among the request attachments", task.id, entry);
      }
      // Compared after resolving, so a file name and the full path of the same attachment leave
      // one entry.
      if (std::find(resolved.begin(), resolved.end(), *chosen) == resolved.end()) resolved.push_back(*chosen);
    }
    // Replaced only once all entries of this task resolve. An error in a later task leaves the
    // earlier ones already rewritten.
    task.anexos = std::move(resolved);
  }
  return {};
}

}  // namespace morvik::maestro
