/*
 * Checks how the workspace records are read from JSON and written back. In the JSON tables a row
 * pairs an input with the exact string `read_back` must give: `ok` and the value written again as
 * JSON, or the bare error text. Whole messages and objects are compared, so a change in wording,
 * key order or default makes a row fail. The last test leaves JSON aside and tries the browser
 * address rule on plain strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base/json.hpp"
#include "core/workspace/ditado_motor.hpp"
#include "core/workspace/navegador_config.hpp"
#include "core/workspace/task_type.hpp"
#include "tests/support/json_read_back.hpp"

namespace morvik::workspace {
namespace {

using Case = morvik::test::ReadCase;
using morvik::test::read_back;

TEST(ProjectRecords, EnumerationsAcceptTheTextOrASingleKeyObjectWithNull) {
  // Matching is exact, so `Claude` and a leading blank are unknown variants. The object form needs
  // exactly one key whose value is null: no key and two keys give the same message, while
  // `{"codex": 1}` passes the key count and fails on its value.
  const Case agents[] = {
      {R"("claude")", R"(ok "claude")"},
      {R"({"codex": null})", R"(ok "codex")"},
      {R"("Claude")", "unknown variant `Claude`, expected one of `claude`, `codex`, `antigravity`, `opencode`"},
      {R"(" claude")", "unknown variant ` claude`, expected one of `claude`, `codex`, `antigravity`, `opencode`"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"[]", "invalid type: sequence, expected string or map"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"codex": null, "claude": null})", "invalid value: map, expected map with a single key"},
      {R"({"codex": 1})", "invalid type: integer `1`, expected unit"},
  };
  for (const auto& c : agents) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(read_back<AgentKind>(c.value), c.outcome);
  }
  // A list of two variants is joined with `or`, while longer lists begin with `one of`.
  EXPECT_EQ(read_back<Motor>(R"({"whisper": null})"), R"(ok "whisper")");
  EXPECT_EQ(read_back<Motor>(R"("MAC")"), "unknown variant `MAC`, expected `mac` or `whisper`");
  EXPECT_EQ(read_back<Servidor>(R"("playwright")"), R"(ok "playwright")");
  EXPECT_EQ(read_back<Esforco>(R"("")"), "unknown variant ``, expected one of `low`, `medium`, `high`");
}

TEST(ProjectRecords, TaskTypeReadsObjectsAndArraysAndWritesPresentFieldsOnly) {
  // In an array a missing element is reported by its position. `["Básica"]` fills `nome`,
  // `descricao` at index 1 falls back to its default, and the required `agente` at index 2 stops
  // the read with length 2; `[]` stops at index 0. An empty `modelo` is kept and written back,
  // null drops it, but an empty `esforco` is an error because it must name a variant.
  const Case cases[] = {
      {R"({"nome": "Testes", "agente": "claude"})", R"(ok {"nome":"Testes","descricao":"","agente":"claude"})"},
      {R"({"nome": "T", "agente": "codex", "modelo": "", "esforco": null, "cor": "azul"})",
       R"(ok {"nome":"T","descricao":"","agente":"codex","modelo":""})"},
      {R"({"nome": "T", "descricao": "d", "agente": "codex", "modelo": null, "esforco": {"high": null}})",
       R"(ok {"nome":"T","descricao":"d","agente":"codex","esforco":"high"})"},
      {R"({"nome": "T", "agente": "codex", "esforco": ""})",
       "unknown variant ``, expected one of `low`, `medium`, `high`"},
      {R"({"nome": null, "agente": "codex"})", "invalid type: null, expected a string"},
      {R"({"agente": "codex"})", "missing field `nome`"},
      {R"({"nome": "T"})", "missing field `agente`"},
      {R"(["Básica", "", "codex"])", R"(ok {"nome":"Básica","descricao":"","agente":"codex"})"},
      {R"(["B", "", "codex", "m", "low"])",
       R"(ok {"nome":"B","descricao":"","agente":"codex","modelo":"m","esforco":"low"})"},
      {R"(["Básica"])", "invalid length 2, expected struct TipoTarefa with 5 elements"},
      {"[]", "invalid length 0, expected struct TipoTarefa with 5 elements"},
      {R"(["B", "", "codex", "m", "low", 6])", "invalid length 6, expected fewer elements in array"},
      {R"("Básica")", "invalid type: string \"Básica\", expected struct TipoTarefa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(read_back<TipoTarefa>(c.value), c.outcome);
  }
}

TEST(ProjectRecords, BrowserConfigTakesMissingKeysFromTheDefaults) {
  // An unknown key is ignored, repeated servers are kept in order, and an ftp address is read
  // without complaint although it fails the rule tested below.
  const Case cases[] = {
      {"{}", R"(ok {"ligado":false,"servidores":["devtools"],"url":"http://localhost:3000","manterLogin":false})"},
      {R"({"ligado": true, "extra": 1})",
       R"(ok {"ligado":true,"servidores":["devtools"],"url":"http://localhost:3000","manterLogin":false})"},
      {R"({"servidores": ["playwright", "playwright", "devtools"], "url": "ftp://x"})",
       R"(ok {"ligado":false,"servidores":["playwright","playwright","devtools"],"url":"ftp://x","manterLogin":false})"},
      {R"({"url": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"manterLogin": "sim"})", "invalid type: string \"sim\", expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(read_back<ConfigNavegador>(c.value), c.outcome);
  }
  EXPECT_EQ(default_config_navegador(), ConfigNavegador{});
}

TEST(ProjectRecords, BrowserUrlRule) {
  const struct {
    const char* url;
    bool valid;
  } cases[] = {
      {"http://a", true},
      {"https://b", true},
      {"https://example.com:8443/app/x?y=1&z=2#top", true},
      {"http://", false},
      {"https://", false},
      {"HTTP://example.com", false},
      {"ftp://example.com", false},
      {"localhost:3000", false},
      {"http://a b", false},
      {"http://a\u00a0b", false},
      {"http://a\u3000", false},
      {"http://a\n", false},
      {"\thttp://a", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(is_valid_browser_url(c.url), c.valid);
  }
  EXPECT_TRUE(is_valid_browser_url(default_config_navegador().url));
}

}  // namespace
}  // namespace morvik::workspace
