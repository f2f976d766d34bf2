/*
 * Runs the plan checks on tables of small plans and compares the exact message, with an empty
 * string standing for success. Several rows hold two faults at once, because which one is reported
 * first is part of the behaviour. The language is set before messages are compared, since the
 * wording depends on it.
 */
#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "core/maestro/mission_test_support.hpp"
#include "core/maestro/plan_validation.hpp"

namespace morvik::maestro {
namespace {

using test::planned;

// Folds the result into one string, so rows that pass and rows that fail share the same
// comparison.
std::string graph_error(std::vector<PlannedTask> tarefas) {
  auto checked = check_plan_graph(tarefas);
  return checked ? "" : checked.error().texto;
}

// Duplicates and zero ids are found in one pass over the tasks, so ids 1, 1, 0 report the
// duplicate. Missing dependencies come in a later pass but still before the cycle search, so task
// 3 needing 9 is reported ahead of the cycle between 1 and 2.
TEST(CheckPlanGraph, FirstFaultInCheckOrder) {
  set_global_language(false);
  // Only a space and a tab, to show that a title of whitespace counts as empty.
  PlannedTask untitled = planned(2);
  untitled.titulo = " \t";
  const struct {
    const char* name;
    std::vector<PlannedTask> tarefas;
    const char* expected;
  } cases[] = {
      {"empty passes", {}, ""},
      {"valid", {planned(1), planned(2, {1, 1})}, ""},
      {"id 0", {planned(1), planned(0)}, "tarefa com id 0 (ids são inteiros a partir de 1)"},
      {"duplicate before a later id 0",
       {planned(1), planned(1), planned(0)},
       "id 1 repetido: cada tarefa precisa de um id próprio"},
      {"blank title", {planned(1), untitled}, "tarefa 2: o título está vazio"},
      {"missing dependency wins over a cycle elsewhere",
       {planned(1, {2}), planned(2, {1}), planned(3, {9})},
       "tarefa 3: depende da tarefa 9, que não existe"},
      {"cycle of three", {planned(1, {2}), planned(2, {3}), planned(3, {1})}, "ciclo: 1 → 2 → 3 → 1"},
      {"self dependency", {planned(1), planned(4, {4})}, "ciclo: 4 → 4"},
      {"cycle reached from outside it", {planned(5, {6}), planned(6, {7}), planned(7, {6})}, "ciclo: 6 → 7 → 6"},
      {"diamond is no cycle", {planned(1), planned(2, {1}), planned(3, {1}), planned(4, {2, 3})}, ""},
  };
  // The row with 5 → 6 → 7 → 6 matters most for the cycle text: the search starts at 5, yet 5 must
  // not appear in the message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(graph_error(c.tarefas), c.expected);
  }
  // The same cycle report in English, then back to Portuguese so that tests run later do not
  // inherit the change.
  set_global_language(true);
  EXPECT_EQ(graph_error({planned(1, {2}), planned(2, {1})}), "cycle: 1 → 2 → 1");
  set_global_language(false);
}

// The limit on names is tested from both sides, with 40 characters accepted and 41 refused. The
// row with "DB" and a limit of 0 has two faults, and the name must be the one reported.
TEST(ValidatePlanResources, NamesLimitsAndUses) {
  set_global_language(false);
  const struct {
    const char* name;
    std::vector<Recurso> recursos;
    std::vector<PlannedTask> tarefas;
    const char* expected;
  } cases[] = {
      {"good names",
       {{.nome = "db-1"}, {.nome = "a"}, {.nome = "-"}, {.nome = std::string(40, 'x')}},
       {planned(1, {}, {}, {"db-1", "a"})},
       ""},
      {"upper case",
       {{.nome = "Db"}},
       {},
       "recurso \"Db\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)"},
      {"underscore",
       {{.nome = "a_b"}},
       {},
       "recurso \"a_b\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)"},
      {"blank",
       {{.nome = "a b"}},
       {},
       "recurso \"a b\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)"},
      {"accented",
       {{.nome = "porção"}},
       {},
       "recurso \"porção\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)"},
      {"empty",
       {{.nome = ""}},
       {},
       "recurso \"\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)"},
      {"41 characters",
       {{.nome = std::string(41, 'x')}},
       {},
       "recurso \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)"},
      {"repeated",
       {{.nome = "db"}, {.nome = "db"}},
       {},
       "recurso db repetido: cada recurso precisa de um nome próprio"},
      {"zero limit",
       {{.nome = "db", .simultaneas = 0}},
       {},
       "recurso db: simultâneas 0 inválido (use um inteiro a partir de 1)"},
      {"name checked before the limit",
       {{.nome = "DB", .simultaneas = 0}},
       {},
       "recurso \"DB\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)"},
      {"undeclared use",
       {{.nome = "db"}},
       {planned(1, {}, {}, {"db"}), planned(2, {}, {}, {"porta"})},
       "tarefa 2: recurso porta não está entre os recursos do plano"},
      {"no resources at all",
       {},
       {planned(3, {}, {}, {"db"})},
       "tarefa 3: recurso db não está entre os recursos do plano"},
  };
  // Resources are checked before their uses, so the rows with a bad resource need no tasks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = validate_plan_resources(c.recursos, c.tarefas);
    EXPECT_EQ(checked ? "" : checked.error().texto, c.expected);
  }
}

TEST(CheckTaskAttachments, ResolvesToTheRequestPaths) {
  set_global_language(false);
  // Two paths end in "tela.png" on purpose: the bare name must pick the first, and the second can
  // be reached only by its exact path. One path uses backslashes, so both separators are covered
  // on any platform.
  const std::vector<std::string> request = {"C:\\p\\shots\\tela.png", "/home/u/p/.morvik/anexos/7/pedido/log.txt",
                                            "/outra/tela.png"};
  const struct {
    const char* name;
    std::vector<std::string> anexos;
    std::vector<std::string> resolved;
    const char* error;
  } cases[] = {
      {"file name", {"tela.png"}, {"C:\\p\\shots\\tela.png"}, ""},
      {"backslash path reduced to its name", {"docs\\tela.png"}, {"C:\\p\\shots\\tela.png"}, ""},
      {"exact path", {"/outra/tela.png"}, {"/outra/tela.png"}, ""},
      {"same attachment twice",
       {"tela.png", "C:\\p\\shots\\tela.png", "log.txt"},
       {"C:\\p\\shots\\tela.png", "/home/u/p/.morvik/anexos/7/pedido/log.txt"},
       ""},
      {"slash path that is not exact",
       {"docs/tela.png"},
       {},
       "tarefa 1: anexo docs/tela.png não está entre os anexos do pedido"},
      {"unknown name", {"foto.jpg"}, {}, "tarefa 1: anexo foto.jpg não está entre os anexos do pedido"},
  };
  // "docs\tela.png" has no "/", so it is reduced to its file name and found, while "docs/tela.png"
  // must match exactly and fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlannedTask task = planned(1);
    task.anexos = c.anexos;
    // The check rewrites the tasks it is given, so it needs a list that can be changed, and the
    // result is read from there.
    std::vector<PlannedTask> tarefas = {task};
    auto checked = check_task_attachments(tarefas, request);
    EXPECT_EQ(checked ? "" : checked.error().texto, c.error);
    // Paths are compared only on success; for a row that fails, the message is all that is
    // checked.
    if (checked) {
      EXPECT_EQ(tarefas.front().anexos, c.resolved);
    }
  }
}

}  // namespace
}  // namespace morvik::maestro
