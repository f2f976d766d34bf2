#include "core/workspace/task_type.hpp"

#include <gtest/gtest.h>

namespace morvik::workspace {
namespace {

TEST(TaskTypeNameMatches, TrimsAndLowerCasesByUnicodeRules) {
  const struct {
    const char* nome;
    const char* name;
    bool matches;
  } cases[] = {
      {"Testes E2E", "  testes e2e ", true},
      {"Média", "MÉDIA", true},
      {"Média", "\u00a0média\u3000", true},
      {"Testes E2E", "testes-e2e", false},
      {"Média", "Media", false},
      {"Básica", "", false},
      {"", " ", true},
      // Full mapping: capital I with dot above lowers to i plus a combining dot.
      {"\u0130", "i\u0307", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(task_type_name_matches(TipoTarefa{.nome = c.nome}, c.name), c.matches);
  }
}

}  // namespace
}  // namespace morvik::workspace
