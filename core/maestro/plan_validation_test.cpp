/*
 * Checks validate_plan from the text to the result: which fault wins when a plan has several, how
 * messages read in both languages, and what a good plan turns into. Failures go through error_of
 * and are compared as whole texts, so a change of wording or of check order shows up here. The UI
 * language is global state, which the fixture resets around each test.
 */
#include "core/maestro/plan_validation.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"

namespace morvik::maestro {
namespace {

using workspace::AgentKind;
using workspace::Esforco;

// Returns "" when the plan is accepted. Callers that leave out tipos get the default task types,
// while an explicit {} means no types at all.
std::string error_of(std::string_view text, const std::vector<TipoTarefa>& tipos = default_task_types(),
                     const std::vector<std::string>& anexos = {}) {
  auto plan = validate_plan(text, anexos, tipos);
  return plan ? "" : plan.error().texto;
}

// A test may switch to English with set_global_language(true). Resetting in TearDown as well as in
// SetUp keeps that switch from reaching tests outside this fixture.
class ValidatePlan : public ::testing::Test {
 protected:
  void SetUp() override { set_global_language(false); }
  void TearDown() override { set_global_language(false); }
};

TEST_F(ValidatePlan, FirstFaultInTheFixedOrder) {
  // Many of these plans hold a second fault that would be reported if the order changed; several
  // simply leave out aceite_final, which is checked last. In the dependency case, [1, -4] in task
  // 2 gets past 1 although no task 1 exists, since existence belongs to the graph check, then
  // stops at -4 before agent "x" is looked at. In the graph case, the cycle 3 → 3 hides the bad
  // resource name "DB".
  const struct {
    const char* name;
    const char* plan;
    const char* message;
  } cases[] = {
      {"not JSON", "{}", "JSON inválido: missing field `tarefas` at line 1 column 2"},
      {"no tasks", R"({"tarefas": [], "aceite_final": "t"})", "o plano não tem nenhuma tarefa"},
      {"id 0 before a bad type in a later task",
       R"({"tarefas": [{"id": 0, "titulo": "a", "agente": "claude"}, {"id": 2, "titulo": "b", "tipo": "Nada"}]})",
       "tarefa: id 0 inválido (ids são inteiros a partir de 1)"},
      {"id beyond 32 bits", R"({"tarefas": [{"id": 4294967296, "titulo": "a", "agente": "claude"}]})",
       "tarefa: id 4294967296 inválido (ids são inteiros a partir de 1)"},
      {"bad dependency id before the agent",
       R"({"tarefas": [{"id": 2, "titulo": "a", "depende_de": [1, -4], "agente": "x"}]})",
       "tarefa 2: dependência: id -4 inválido (ids são inteiros a partir de 1)"},
      {"unknown type, trimmed", R"({"tarefas": [{"id": 1, "titulo": "a", "tipo": " Nada ", "agente": "claude"}]})",
       "tarefa 1: tipo desconhecido \"Nada\" (use Arquitetura, Alta complexidade, Média, Básica, Testes E2E)"},
      {"agent with a capital", R"({"tarefas": [{"id": 1, "titulo": "a", "agente": "Claude"}]})",
       "tarefa 1: agente desconhecido \"Claude\" (use claude, codex, antigravity ou opencode)"},
      {"agent with a blank", R"({"tarefas": [{"id": 1, "titulo": "a", "agente": " claude"}]})",
       "tarefa 1: agente desconhecido \" claude\" (use claude, codex, antigravity ou opencode)"},
      {"empty agent", R"({"tarefas": [{"id": 1, "titulo": "a", "agente": ""}]})",
       "tarefa 1: agente desconhecido \"\" (use claude, codex, antigravity ou opencode)"},
      {"blank type and no agent", R"({"tarefas": [{"id": 1, "titulo": "a", "tipo": "  "}]})",
       "tarefa 1: sem tipo nem agente (tipos: Arquitetura, Alta complexidade, Média, Básica, Testes E2E; agentes: "
       "claude, codex, antigravity ou opencode)"},
      {"resources converted before the graph",
       R"({"tarefas": [{"id": 1, "titulo": "a", "agente": "claude", "depende_de": [1]}],
           "recursos": [{"nome": "db", "simultaneas": 0}]})",
       "recurso db: simultâneas 0 inválido (use um inteiro a partir de 1)"},
      {"negative limit shows as written",
       R"({"tarefas": [{"id": 1, "titulo": "a", "agente": "claude"}], "recursos": [{"nome": "DB", "simultaneas": -1}]})",
       "recurso DB: simultâneas -1 inválido (use um inteiro a partir de 1)"},
      {"graph before resource names",
       R"({"tarefas": [{"id": 3, "titulo": "a", "agente": "claude", "depende_de": [3]}], "recursos": [{"nome": "DB"}]})",
       "ciclo: 3 → 3"},
      {"resource names before attachments",
       R"({"tarefas": [{"id": 1, "titulo": "a", "agente": "claude", "anexos": ["x.png"]}], "recursos": [{"nome": "DB"}]})",
       "recurso \"DB\": nome inválido (use letras minúsculas, números e hífen, até 40 caracteres)"},
      {"attachments before the final acceptance",
       R"({"tarefas": [{"id": 1, "titulo": "a", "agente": "claude", "anexos": ["x.png"]}]})",
       "tarefa 1: anexo x.png não está entre os anexos do pedido"},
      {"blank final acceptance last",
       R"({"tarefas": [{"id": 1, "titulo": "a", "agente": "claude"}], "aceite_final": " \n"})",
       "o plano não tem aceite final (comando que testa o projeto inteiro)"},
  };
  for (const auto& c : cases) {
    // Adds the case name to a failure, since the loop gives each row the same source position.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.plan), c.message);
  }
}

TEST_F(ValidatePlan, WithoutTaskTypesEveryTypeIsUnknown) {
  // "Média" is a default type, so the empty list passed here is what makes it unknown.
  EXPECT_EQ(error_of(R"({"tarefas": [{"id": 1, "titulo": "a", "tipo": "Média"}]})", {}),
            "tarefa 1: tipo desconhecido \"Média\" (use nenhum tipo definido)");
  // The remaining checks run in English.
  set_global_language(true);
  EXPECT_EQ(error_of(R"({"tarefas": [{"id": 1, "titulo": "a"}]})", {}),
            "task 1: missing both type and agent (types: no task types defined; agents: claude, codex, antigravity, "
            "or opencode)");
  EXPECT_EQ(error_of(R"({"tarefas": [{"id": -2, "titulo": "a"}]})"),
            "task: invalid id -2 (ids are integers starting at 1)");
  // The prefix is translated, while the rest is the reader's own text and the same in both
  // languages.
  EXPECT_EQ(error_of("\xEF\xBB\xBF{}"), "invalid JSON: expected value at line 1 column 1");
}

TEST_F(ValidatePlan, RefusesATypeWhoseModelWouldReadAsAFlag) {
  // Naming the type must fail on its model even though nothing else in the plan is wrong: the
  // title, the type and the final command are all there.
  const std::vector<TipoTarefa> tipos = {{.nome = "Rápida", .agente = AgentKind::codex, .modelo = "--port"}};
  // The plan writes "rápida" and the message shows "Rápida", so the match ignores case and the
  // text comes from the type list.
  EXPECT_EQ(error_of(R"({"tarefas": [{"id": 1, "titulo": "a", "tipo": "rápida"}], "aceite_final": "t"})", tipos),
            "tarefa 1: tipo \"Rápida\": modelo \"--port\" recusado: um nome de modelo não começa com \"-\" nem tem "
            "espaços ou caracteres de controle");
  set_global_language(true);
  EXPECT_EQ(error_of(R"({"tarefas": [{"id": 1, "titulo": "a", "tipo": "Rápida"}], "aceite_final": "t"})", tipos),
            "task 1: task type \"Rápida\": model \"--port\" refused: a model name does not start with \"-\" and "
            "holds no blanks or control characters");
}

TEST_F(ValidatePlan, BuildsTheTasksAndResources) {
  // Task 1 names the unknown agent "nenhum", which must not matter because its type decides. Task
  // 2 has a blank type, so there its agent decides.
  auto plan = validate_plan(R"({
    "tarefas": [
      {"id": 1, "titulo": " API ", "descricao": "d", "tipo": " média ", "agente": "nenhum",
       "area": ["api/"], "aceite": "  ", "recursos": ["db", "db", "porta"], "anexos": ["tela.png", "docs\\tela.png"]},
      {"id": 2, "titulo": "UI", "agente": "codex", "tipo": " ", "depende_de": [1, 1], "aceite": " npm test "}
    ],
    "recursos": [{"nome": "db"}, {"nome": "porta", "descricao": "3000", "simultaneas": 1}],
    "aceite_final": "  npm run check\n"
  })",
                            {"C:\\p\\shots\\tela.png"}, default_task_types());
  ASSERT_TRUE(plan) << plan.error().texto;
  ASSERT_EQ(plan->tarefas.size(), 2u);
  // " média " is trimmed and matched to "Média", which brings claude and sonnet. Both attachment
  // entries lack a "/", so each is looked up by file name; they reach the same request path, and
  // the repeat is dropped. The blank aceite is gone, and the title keeps its blanks.
  EXPECT_EQ(plan->tarefas[0], (PlannedTask{.id = 1,
                                           .titulo = " API ",
                                           .descricao = "d",
                                           .agente = AgentKind::claude,
                                           .area = {"api/"},
                                           .anexos = {"C:\\p\\shots\\tela.png"},
                                           .tipo = "Média",
                                           .modelo = "sonnet",
                                           .recursos = {"db", "porta"}}));
  // Repeated dependencies and the blanks around aceite survive, unlike repeated resources and a
  // blank command.
  EXPECT_EQ(
      plan->tarefas[1],
      (PlannedTask{.id = 2, .titulo = "UI", .agente = AgentKind::codex, .depende_de = {1, 1}, .aceite = " npm test "}));
  // db states no limit and gets 2, while porta keeps its written 1.
  EXPECT_EQ(plan->recursos, (std::vector<Recurso>{{.nome = "db", .simultaneas = 2},
                                                  {.nome = "porta", .descricao = "3000", .simultaneas = 1}}));
  // The final command, unlike a task's own, is stored trimmed.
  EXPECT_EQ(plan->aceite_final, "npm run check");

  // Covers what the first plan can't show: a type that sets an effort, named in capitals.
  auto typed = validate_plan(R"({"tarefas": [{"id": 1, "titulo": "a", "tipo": "ARQUITETURA"}], "aceite_final": "t"})",
                             {}, default_task_types());
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->tarefas[0].esforco, Esforco::low);
  EXPECT_EQ(typed->tarefas[0].tipo, "Arquitetura");
}

}  // namespace
}  // namespace morvik::maestro
