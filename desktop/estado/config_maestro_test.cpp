/*
 * Exercises the maestro settings against a real SQLite file in a temporary folder. Values are put
 * in the store raw, so that reading meets text the save function would not have written, and a
 * second connection drops a table or adds triggers to make the store fail at a chosen point. The
 * project layer is read from a projeto.json written by the test, and the choice of model is
 * checked by a table of cases that first saves the global agent and then asks for the result.
 */
#include "desktop/estado/config_maestro.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/base/json.hpp"
#include "core/maestro/task_types.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::estado {
namespace {

using maestro::default_task_types;

// Every type built here has the description "d" and no effort, so expected lists can be built with
// the same helper.
TipoTarefa tipo(std::string nome, AgentKind agente = AgentKind::claude, std::optional<std::string> modelo = {}) {
  return {.nome = std::move(nome), .descricao = "d", .agente = agente, .modelo = std::move(modelo)};
}

// Each test gets its own database. The folder is declared before the store, so the store is
// destroyed first, while its folder still exists.
struct ConfigMaestro : ::testing::Test {
  morvik::test::TempDir data;
  store::Store store = std::move(*store::open_store(data / "morvik.db"));

  // A failed ASSERT leaves only this helper, not the test that called it.
  void put(std::string_view key, std::string_view value) { ASSERT_TRUE(store.set_app_state(key, value)); }
  // Dereferences the result unchecked, so it is for tests in which the store can still be read.
  std::optional<std::string> stored(std::string_view key) { return *store.get_app_state(key); }
  // Runs SQL on a second connection to the same file.
  void sql(const std::string& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data / "morvik.db").c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    // The message stays null on success, hence the empty text in its place; sqlite3_free accepts
    // null.
    EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  }
};

TEST_F(ConfigMaestro, NothingStoredReadsAsClaudeAndTheFiveDefaults) {
  EXPECT_EQ(read_global_maestro_agent(store), MaestroAgente{});
  EXPECT_EQ(read_global_task_types(store), default_task_types());
  // Pins the number of built-in types, which the comparison above would not notice changing.
  EXPECT_EQ(read_global_task_types(store).size(), 5u);
  EXPECT_EQ(effective_task_types(store, {}), default_task_types());
}

TEST_F(ConfigMaestro, StoredValuesAreNormalisedOrReplacedByTheDefaults) {
  struct Case {
    const char* name;
    const char* agente;
    const char* tipos;
    MaestroAgente agent;
    std::vector<TipoTarefa> types;
  };
  // The two keys of a row are read independently: in the third row the types fall back to the
  // defaults because "Média" and " média " collide, while the agent is still read. Records may
  // also be arrays in field order, as ["opencode"] and the "B" type show, with the fields left off
  // the end read as none.
  const Case cases[] = {
      {"model trimmed, empty list kept",
       R"({"agente":"codex","modelo":"  gpt-6-sol ","esforco":"high"})",
       "[]",
       {AgentKind::codex, "gpt-6-sol", Esforco::high},
       {}},
      {"blank model is none, names and models trimmed",
       R"({"agente":"claude","modelo":"   ","esforco":null})",
       R"([{"nome":" A ","descricao":" x ","agente":"codex","modelo":" "},["B","","claude"," opus"]])",
       {},
       {{"A", " x ", AgentKind::codex, std::nullopt, std::nullopt},
        {"B", "", AgentKind::claude, "opus", std::nullopt}}},
      {"names alike apart from case and blanks",
       R"(["opencode"])",
       R"([{"nome":"Média","agente":"claude"},{"nome":" média ","agente":"codex"}])",
       {AgentKind::opencode, std::nullopt, std::nullopt},
       default_task_types()},
      {"trailing characters", R"({"agente":"codex"} x)", "[] x", {}, default_task_types()},
      {"not the record", R"({"agente":"gemini"})", R"([{"nome":"A"}])", {}, default_task_types()},
      {"not JSON", "{", "", {}, default_task_types()},
  };
  for (const auto& c : cases) {
    // Puts the row's name in the failure message, as all rows share the same two checks.
    SCOPED_TRACE(c.name);
    // Overwrites what the previous row stored, so the rows need no new database.
    put("maestro_agente", c.agente);
    put("maestro_tipos", c.tipos);
    EXPECT_EQ(read_global_maestro_agent(store), c.agent);
    EXPECT_EQ(read_global_task_types(store), c.types);
  }
}

TEST_F(ConfigMaestro, AStoreErrorReadsAsTheDefaults) {
  // Codex is stored so that getting the default claude back proves the read failed, and not merely
  // that the key held the same value.
  put("maestro_agente", R"({"agente":"codex"})");
  sql("DROP TABLE app_state");
  EXPECT_EQ(read_global_maestro_agent(store), MaestroAgente{});
  EXPECT_EQ(read_global_task_types(store), default_task_types());
}

TEST_F(ConfigMaestro, ValidationStopsAtTheFirstBlankOrRepeatedName) {
  struct Case {
    const char* name;
    bool english;
    std::vector<TipoTarefa> tipos;
    const char* error;
  };
  // The first row has two blank names and expects type 1, so checking stops at the first. The
  // second uses a no-break space, which counts as blank. The last two differ only in case, one of
  // them in an accented letter, so lower-casing has to reach beyond ASCII.
  const Case cases[] = {
      {"first name blank", false, {tipo(" \t "), tipo("")}, "tipo 1: nome vazio"},
      {"third name blank, in English", true, {tipo("a"), tipo("b"), tipo("\u00a0")}, "type 3: empty name"},
      {"repeated apart from case, quoted as entered",
       false,
       {tipo("Testes E2E"), tipo("  testes e2e ")},
       "nome repetido \"testes e2e\""},
      {"repeated accented capital, in English",
       true,
       {tipo("ÉPICO"), tipo("x"), tipo("épico")},
       "duplicate name \"épico\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The messages depend on the interface language, so each row sets its own.
    morvik::test::LanguageGuard language(c.english);
    const auto result = validate_task_types(c.tipos);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().texto, c.error);
  }
  // The accepted list keeps its order, and the empty model of "b" becomes none.
  const auto valid = validate_task_types({tipo(" a ", AgentKind::opencode, " m "), tipo("b", AgentKind::codex, "")});
  ASSERT_TRUE(valid);
  EXPECT_EQ(*valid, (std::vector{tipo("a", AgentKind::opencode, "m"), tipo("b", AgentKind::codex)}));
}

TEST_F(ConfigMaestro, SavingStoresBothKeysCompactTypesFirst) {
  // Refuses the agent unless the types were written before it in the same transaction.
  sql("CREATE TRIGGER types_first BEFORE INSERT ON app_state WHEN NEW.key = 'maestro_agente' AND NOT EXISTS "
      "(SELECT 1 FROM app_state WHERE key = 'maestro_tipos') BEGIN SELECT RAISE(ABORT, 'types first'); END");
  // Blanks around the name and the model show that the trimmed values are stored, not those passed
  // in.
  TipoTarefa with_effort = tipo(" B ", AgentKind::codex, " gpt ");
  with_effort.esforco = Esforco::low;
  ASSERT_TRUE(
      save_global_maestro_config(store, {AgentKind::claude, "  opus ", std::nullopt}, {tipo("A"), with_effort}));
  // An absent model or effort is written as null for the agent, whereas the types below leave such
  // fields out.
  EXPECT_EQ(stored("maestro_agente"), R"({"agente":"claude","modelo":"opus","esforco":null})");
  EXPECT_EQ(stored("maestro_tipos"),
            R"([{"nome":"A","descricao":"d","agente":"claude"},)"
            R"({"nome":"B","descricao":"d","agente":"codex","modelo":"gpt","esforco":"low"}])");

  // A second save replaces both values. A blank model is stored as null and an empty list as "[]",
  // which later reads back as empty rather than as the defaults.
  ASSERT_TRUE(save_global_maestro_config(store, {AgentKind::codex, " ", Esforco::high}, {}));
  EXPECT_EQ(stored("maestro_agente"), R"({"agente":"codex","modelo":null,"esforco":"high"})");
  EXPECT_EQ(stored("maestro_tipos"), "[]");
}

TEST_F(ConfigMaestro, AFailedSaveStoresNeitherKey) {
  morvik::test::LanguageGuard language(false);
  // "a" and "A" are the same name, so this save fails in validation, before the store is touched.
  const auto invalid = save_global_maestro_config(store, {AgentKind::codex}, {tipo("a"), tipo("A")});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().texto, "nome repetido \"A\"");
  EXPECT_FALSE(stored("maestro_agente"));
  EXPECT_FALSE(stored("maestro_tipos"));

  // This trigger refuses the agent, which is written after the types, so the failure comes when
  // the types have already gone in.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON app_state WHEN NEW.key = 'maestro_agente' "
      "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  const auto refused = save_global_maestro_config(store, {AgentKind::codex}, {tipo("a")});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texto, "refused by test");
  // The types are gone too, which shows that the first write was rolled back with the second.
  EXPECT_FALSE(stored("maestro_tipos"));
}

TEST_F(ConfigMaestro, TheProjectLayerComesFromItsFileAndMergesOverTheGlobalTypes) {
  morvik::test::TempDir project;
  // A folder with no project file gives an empty configuration, not an error.
  EXPECT_EQ(read_project_maestro_config(project.path()), ConfigProjeto{});

  morvik::test::write_file(project / ".morvik/projeto.json",
                           R"({"tipos":[{"nome":" média ","descricao":"minha","agente":"codex"},)"
                           R"({"nome":"Docs","agente":"opencode"}],"maestroModelo":" opus ","maestroEsforco":"high"})");
  const ConfigProjeto config = read_project_maestro_config(project.path());
  // The file holds " opus "; the blanks are already gone when the project file has been loaded.
  EXPECT_EQ(config.modelo, "opus");
  EXPECT_EQ(config.esforco, Esforco::high);
  ASSERT_EQ(config.tipos.size(), 2u);

  // The project's "média" takes the place of the default of that name, third in the list, and
  // brings its own spelling and agent. "Docs" matches no default and goes to the end.
  const auto merged = effective_task_types(store, config.tipos);
  std::vector<std::string> names;
  for (const auto& t : merged) names.push_back(t.nome + "/" + std::string(agent_kind_name(t.agente)));
  EXPECT_EQ(names, (std::vector<std::string>{"Arquitetura/claude", "Alta complexidade/codex", "média/codex",
                                             "Básica/codex", "Testes E2E/claude", "Docs/opencode"}));
  // With a stored empty list there is nothing to merge over, so the project's types come back
  // alone.
  put("maestro_tipos", "[]");
  EXPECT_EQ(effective_task_types(store, config.tipos), config.tipos);

  // An unknown agent kind makes the whole file fail to load, so the result is empty.
  morvik::test::write_file(project / ".morvik/projeto.json", R"({"maestro":"gemini","tipos":[]})");
  EXPECT_EQ(read_project_maestro_config(project.path()), ConfigProjeto{});
}

TEST_F(ConfigMaestro, TheMaestroModelFollowsTheProjectOnlyWhereItFitsTheRunningAgent) {
  using Choice = std::pair<std::optional<std::string>, std::optional<Esforco>>;
  struct Case {
    const char* name;
    MaestroAgente global;
    ConfigProjeto projeto;
    AgentKind running;
    std::optional<AgentKind> project_maestro;
    Choice expected;
  };
  // Shared by most rows: a result with this model or the low effort came from the global settings.
  const MaestroAgente claude_global{AgentKind::claude, "claude-opus-4-7", Esforco::low};
  // The rows follow the branches of the choice. With no kind named by the project, its model must
  // be known to the running agent, and "sonnet" under codex loses the project's high effort too.
  // With the running kind named, even "meu-modelo" is taken unchecked. With another kind named,
  // the project's model and effort are both ignored.
  const Case cases[] = {
      {"no project model: global model, project effort",
       claude_global,
       {{}, std::nullopt, Esforco::high},
       AgentKind::claude,
       std::nullopt,
       {"claude-opus-4-7", Esforco::high}},
      {"a Claude alias is known without a live list",
       claude_global,
       {{}, "sonnet", std::nullopt},
       AgentKind::claude,
       std::nullopt,
       {"sonnet", Esforco::low}},
      {"a built-in model of the running kind",
       claude_global,
       {{}, "gpt-6-luna", Esforco::medium},
       AgentKind::codex,
       std::nullopt,
       {"gpt-6-luna", Esforco::medium}},
      {"unknown to the running kind: global model and effort",
       {AgentKind::codex, "gpt-6-sol", Esforco::low},
       {{}, "sonnet", Esforco::high},
       AgentKind::codex,
       std::nullopt,
       {"gpt-6-sol", Esforco::low}},
      {"the global agent of another kind gives nothing",
       claude_global,
       {{}, "sonnet", Esforco::high},
       AgentKind::codex,
       std::nullopt,
       {std::nullopt, std::nullopt}},
      {"the project names the running kind: its model unchecked",
       claude_global,
       {{}, "meu-modelo", std::nullopt},
       AgentKind::claude,
       AgentKind::claude,
       {"meu-modelo", Esforco::low}},
      {"the project names the running kind without a model",
       claude_global,
       {{}, std::nullopt, Esforco::medium},
       AgentKind::claude,
       AgentKind::claude,
       {"claude-opus-4-7", Esforco::medium}},
      {"the project names another kind",
       claude_global,
       {{}, "gpt-6-sol", Esforco::high},
       AgentKind::claude,
       AgentKind::codex,
       {"claude-opus-4-7", Esforco::low}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Saves the row's global agent over the last one; the types do not affect the choice and stay
    // empty.
    ASSERT_TRUE(save_global_maestro_config(store, c.global, {}));
    EXPECT_EQ(choose_maestro_model(store, c.projeto, c.running, c.project_maestro), c.expected);
  }
}

TEST(TrimToOption, BlankAndAbsentAreNone) {
  EXPECT_EQ(trim_to_option(std::nullopt), std::nullopt);
  // An em space, a tab and a newline: white space beyond ASCII counts as blank.
  EXPECT_EQ(trim_to_option(" \u2003\t\n"), std::nullopt);
  // Only the ends are trimmed, here a no-break and an ideographic space; the space inside the name
  // stays.
  EXPECT_EQ(trim_to_option("\u00a0 opus 4 \u3000"), "opus 4");
}

}  // namespace
}  // namespace morvik::estado
