/*
 * Fixes the built-in task types, whose names, order and values are data that other code receives
 * as is, and the rules for merging project types into the global ones. The merge cases run through
 * one table that compares names only, and a last check compares a replaced type in full.
 */
#include "core/maestro/task_types.hpp"

#include <gtest/gtest.h>

namespace morvik::maestro {
namespace {

using workspace::AgentKind;
using workspace::Esforco;

// Reduces the types to their names, so that order and replacement can be compared in one short
// list.
std::vector<std::string> names(const std::vector<TipoTarefa>& tipos) {
  std::vector<std::string> out;
  for (const TipoTarefa& tipo : tipos) out.push_back(tipo.nome);
  return out;
}

TEST(DefaultTaskTypes, FiveBuiltInsInOrder) {
  const auto tipos = default_task_types();
  EXPECT_EQ(names(tipos),
            (std::vector<std::string>{"Arquitetura", "Alta complexidade", "Média", "Básica", "Testes E2E"}));
  EXPECT_EQ(tipos[0], (TipoTarefa{"Arquitetura", "decisões de estrutura, contratos entre módulos, modelagem",
                                  AgentKind::claude, "opus", Esforco::low}));
  EXPECT_EQ(tipos[1].modelo, "gpt-6-sol");
  EXPECT_EQ(tipos[2].esforco, std::nullopt);
  EXPECT_EQ(tipos[3], (TipoTarefa{"Básica", "ajustes pequenos, textos, configuração", AgentKind::codex, "gpt-6-luna",
                                  Esforco::low}));
  EXPECT_EQ(tipos[4].descricao, "testes de ponta a ponta e verificação no navegador");
}

TEST(MergeTaskTypes, ProjectTypesReplaceInPlaceOrAppend) {
  // Differs from the built-in "Média" in case and in the blanks around it, yet must match it.
  const TipoTarefa media_local{" média ", "do projeto", AgentKind::opencode, std::nullopt, Esforco::high};
  // Matches "Média" as well, which needs the accented capital to be folded, not just ASCII
  // letters.
  const TipoTarefa media_second{"MÉDIA", "segunda", AgentKind::codex, {}, {}};
  const TipoTarefa infra{"Infra", "", AgentKind::codex, {}, {}};
  const TipoTarefa docs{"Docs", "", AgentKind::claude, {}, {}};
  const struct {
    const char* name;
    std::vector<TipoTarefa> global;
    std::vector<TipoTarefa> project;
    std::vector<std::string> expected;
  } cases[] = {
      {"no project types",
       default_task_types(),
       {},
       {"Arquitetura", "Alta complexidade", "Média", "Básica", "Testes E2E"}},
      {"replaced in third place, written the project's way",
       default_task_types(),
       {media_local},
       {"Arquitetura", "Alta complexidade", " média ", "Básica", "Testes E2E"}},
      {"two matches: the first wins and neither is appended",
       default_task_types(),
       {media_local, media_second},
       {"Arquitetura", "Alta complexidade", " média ", "Básica", "Testes E2E"}},
      {"new types go to the end in project order",
       default_task_types(),
       {infra, media_local, docs},
       {"Arquitetura", "Alta complexidade", " média ", "Básica", "Testes E2E", "Infra", "Docs"}},
      {"no global types", {}, {docs, infra}, {"Docs", "Infra"}},
  };
  for (const auto& c : cases) {
    // Puts the case's name into a failure message, since all cases share the one expectation
    // below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(merge_task_types(c.global, c.project)), c.expected);
  }
  // Names alone would not show a partial merge. The whole project type must stand in third place,
  // with its own description, agent, model and effort.
  EXPECT_EQ(merge_task_types(default_task_types(), {media_local})[2], media_local);
}

}  // namespace
}  // namespace morvik::maestro
