/*
 * Reads JSON into the maestro's records and writes it back, comparing the result as text: "ok "
 * and the written form, or the error message. Together the tables fix which members may be
 * missing, which array lengths pass and how nulls are written.
 */
#include "core/maestro/maestro_config.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/base/json.hpp"
#include "tests/support/json_read_back.hpp"

namespace morvik::maestro {
namespace {

using Case = morvik::test::ReadCase;
using morvik::test::read_back;

TEST(MaestroRecords, TheAgentWritesNullsAndReadsBothForms) {
  // An array is read in field order: agente, modelo, esforco. One element is enough, because the
  // two after it may be absent, but four are too many. " opus " keeps its blanks, and {"high":
  // null} is written back as plain "high".
  const Case cases[] = {
      {R"({"agente": "codex"})", R"(ok {"agente":"codex","modelo":null,"esforco":null})"},
      {R"({"agente": "claude", "modelo": " opus ", "esforco": {"high": null}})",
       R"(ok {"agente":"claude","modelo":" opus ","esforco":"high"})"},
      {R"({"modelo": "x"})", "missing field `agente`"},
      {R"(["opencode"])", R"(ok {"agente":"opencode","modelo":null,"esforco":null})"},
      {R"(["claude", null, "low"])", R"(ok {"agente":"claude","modelo":null,"esforco":"low"})"},
      {"[]", "invalid length 0, expected struct MaestroAgente with 3 elements"},
      {R"(["claude", null, null, 1])", "invalid length 4, expected fewer elements in array"},
      {R"(["claude", 5])", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(read_back<MaestroAgente>(c.value), c.outcome);
  }
}

TEST(MaestroRecords, TheProjectSettingsNeedTheirTypes) {
  // tipos may be empty but not missing, and null is refused for a type's description, unlike for
  // modelo.
  const Case cases[] = {
      {R"({"tipos": [["A", "", "claude"]], "modelo": null})",
       R"(ok {"tipos":[{"nome":"A","descricao":"","agente":"claude"}],"modelo":null,"esforco":null})"},
      {R"([[], "m", "medium"])", R"(ok {"tipos":[],"modelo":"m","esforco":"medium"})"},
      {R"({"modelo": "m"})", "missing field `tipos`"},
      {"[]", "invalid length 0, expected struct ConfigProjeto with 3 elements"},
      {R"({"tipos": [["A", null, "claude"]]})", "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(read_back<ConfigProjeto>(c.value), c.outcome);
  }
}

}  // namespace
}  // namespace morvik::maestro
