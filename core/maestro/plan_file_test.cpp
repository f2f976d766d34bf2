/*
 * Pins down what the plan reader accepts and the exact words and position of its faults. One test
 * compares whole RawPlan values for the object and array forms, and the other runs a table of
 * broken texts through fault(). Values such as a negative id pass here on purpose, because judging
 * them is left to validate_plan.
 */
#include "core/maestro/plan_file.hpp"

#include <gtest/gtest.h>

namespace morvik::maestro {
namespace {

// Gives "" for a plan that reads well. Each expected text in the table is non-empty, so a broken
// plan that was accepted by mistake still fails its comparison.
std::string fault(std::string_view text) {
  auto plan = read_raw_plan(text);
  return plan ? "" : plan.error().texto;
}

TEST(ReadRawPlan, ReadsBothRecordFormsWithTheirDefaults) {
  // The first task carries what the reader must tolerate: null for optional texts, a repeated
  // dependency, an unknown key with nested content, and "Titulo", which is no match for titulo
  // because keys are case-sensitive. The keys of the plan also come in another order than its
  // field table.
  auto plan = read_raw_plan(R"({
    "aceite_final": "npm test",
    "tarefas": [
      {"id": 1, "titulo": "API", "descricao": "faça", "agente": "claude", "tipo": null, "depende_de": [2, 2],
       "area": ["api/"], "aceite": null, "anexos": ["a.png"], "recursos": ["db"],
       "extra": {"x": [1, {"y": null}]}, "Titulo": "ignorado"},
      [4, "só título"],
      {"id": -3}
    ],
    "recursos": [{"nome": "db", "simultaneas": null}, ["porta", "a porta 3000", 0]]
  })");
  // Stops the test here on a fault, since the lines below dereference the plan.
  ASSERT_TRUE(plan) << plan.error().texto;
  ASSERT_EQ(plan->tarefas.size(), 3u);
  // The null tipo and aceite must come out as absent, so they are not named here, and depende_de
  // keeps both entries.
  EXPECT_EQ(plan->tarefas[0], (RawTask{.id = 1,
                                       .titulo = "API",
                                       .descricao = "faça",
                                       .agente = "claude",
                                       .depende_de = {2, 2},
                                       .area = {"api/"},
                                       .anexos = {"a.png"},
                                       .recursos = {"db"}}));
  EXPECT_EQ(plan->tarefas[1], (RawTask{.id = 4, .titulo = "só título"}));
  EXPECT_EQ(plan->tarefas[2], (RawTask{.id = -3}));
  EXPECT_EQ(plan->aceite_final, "npm test");
  // A null simultaneas stays absent while a written 0 stays 0; validate_plan needs the difference,
  // as it replaces the first with 2 and refuses the second.
  EXPECT_EQ(plan->recursos, (std::vector<RawRecurso>{
                                {.nome = "db"}, {.nome = "porta", .descricao = "a porta 3000", .simultaneas = 0}}));

  // The required key only has to be present; an empty list satisfies the reader and is refused
  // later by validate_plan.
  EXPECT_EQ(read_raw_plan(R"({"tarefas": []})"), RawPlan{});
  // Arrays nest at each level: the outer one is the plan, [[1]] is its task list, [1] is a task
  // with id 1, and "x" lands in aceite_final.
  EXPECT_EQ(read_raw_plan(R"([[[1]], "x"])"), (RawPlan{.tarefas = {RawTask{.id = 1}}, .aceite_final = "x"}));
}

TEST(ReadRawPlan, FaultTexts) {
  // Columns count from 1 and, for a value of the wrong type, point at its last character: in the
  // "id as 3.0" case the number fills columns 21 to 23, so the fault says 23. A missing field is
  // reported at the closing brace, and a duplicate at the end of the second key.
  const struct {
    const char* name;
    const char* text;
    const char* fault;
  } cases[] = {
      {"empty object", "{}", "missing field `tarefas` at line 1 column 2"},
      {"task without id", "{\"tarefas\": [{\"titulo\": \"a\"}]}", "missing field `id` at line 1 column 28"},
      {"resource without nome", "{\"tarefas\": [], \"recursos\": [{}]}", "missing field `nome` at line 1 column 31"},
      {"id twice", "{\"tarefas\": [{\"id\": 1, \"id\": 2}]}", "duplicate field `id` at line 1 column 27"},
      {"id as a string", "{\"tarefas\": [{\"id\":\"3\"}]}",
       "invalid type: string \"3\", expected i64 at line 1 column 22"},
      {"id as 3.0", "{\"tarefas\": [{\"id\": 3.0}]}",
       "invalid type: floating point `3.0`, expected i64 at line 1 column 23"},
      {"simultaneas 1.5", "{\"tarefas\": [], \"recursos\": [{\"nome\": \"a\", \"simultaneas\": 1.5}]}",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 61"},
      {"id above i64", "{\"tarefas\": [{\"id\": 9223372036854775808}]}",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 39"},
      {"null title", "{\"tarefas\": [{\"id\": 1, \"titulo\": null}]}",
       "invalid type: null, expected a string at line 1 column 37"},
      {"null list", "{\"tarefas\": [{\"id\": 1, \"depende_de\": null}]}",
       "invalid type: null, expected a sequence at line 1 column 41"},
      {"bare number for a list", "{\"tarefas\": [{\"id\": 1, \"depende_de\": 2}]}",
       "invalid type: integer `2`, expected a sequence at line 1 column 38"},
      {"bare string for a list", "{\"tarefas\": [{\"id\": 1, \"anexos\": \"a.png\"}]}",
       "invalid type: string \"a.png\", expected a sequence at line 1 column 40"},
      {"null element", "{\"tarefas\": [{\"id\": 1, \"area\": [null]}]}",
       "invalid type: null, expected a string at line 1 column 36"},
      {"plan as a string", "\"plano\"", "invalid type: string \"plano\", expected struct RawPlan at line 1 column 7"},
      {"task as a number", "{\"tarefas\": [7]}",
       "invalid type: integer `7`, expected struct RawTask at line 1 column 14"},
      {"empty task array", "{\"tarefas\": [[]]}",
       "invalid length 0, expected struct RawTask with 10 elements at line 1 column 15"},
      {"task array too long", "{\"tarefas\": [[1,\"\",\"\",null,null,[],[],null,[],[],5]]}",
       "trailing characters at line 1 column 50"},
      {"trailing comma in a task array", "{\"tarefas\": [[1,]]}", "trailing comma at line 1 column 17"},
      {"second value", "{\"tarefas\": []} {}", "trailing characters at line 1 column 17"},
      {"byte-order mark", "\xEF\xBB\xBF{\"tarefas\": []}", "expected value at line 1 column 1"},
      {"cut off", "{\"tarefas\": [{\"id\": 1", "EOF while parsing an object at line 1 column 21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fault(c.text), c.fault);
  }
  // The lowest 64-bit value still reads, and one below it must fail instead of wrapping round.
  EXPECT_TRUE(read_raw_plan("{\"tarefas\": [{\"id\": -9223372036854775808}]}"));
  EXPECT_FALSE(read_raw_plan("{\"tarefas\": [{\"id\": -9223372036854775809}]}"));
}

}  // namespace
}  // namespace morvik::maestro
