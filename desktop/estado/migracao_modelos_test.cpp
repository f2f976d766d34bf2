/*
 * Checks the move from short model names to catalogue ids at each level, from the bare resolver up
 * to the run over the open projects. The lower tests pass the small catalogue below directly,
 * while the last one installs it as the live list. Global settings are checked through the store
 * and project files through their text on disk, so that both a wrong rewrite and a needless one
 * show. Several tests migrate twice, expecting the second run to report no change.
 */
#include "desktop/estado/migracao_modelos.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/maestro/task_types.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::estado {
namespace {

// Two opus ids, with 4-7 listed first, tell "first match" apart from "last match". There is no
// sonnet id on purpose: that name must stay short.
const Catalogo kLive = {
    {"claude-haiku-4", "Haiku 4"}, {"claude-opus-4-7", "Opus 4.7"}, {"claude-opus-4-6", "Opus 4.6"}};

TEST(ClaudeAlias, OnlyAnExactShortNameTakesTheFirstMatchingId) {
  const struct {
    const char* name;
    std::optional<std::string> modelo;
    std::optional<std::string> resolved;
  } cases[] = {
      {"first match in list order", "opus", "claude-opus-4-7"},
      {"haiku", "haiku", "claude-haiku-4"},
      {"no id for the name", "sonnet", "sonnet"},
      {"capital letter", "Opus", "Opus"},
      {"not a short name", "opus-4", "opus-4"},
      {"blanks are not trimmed", " opus", " opus"},
      {"a full id", "claude-opus-4-6", "claude-opus-4-6"},
      {"empty text", "", ""},
      {"absent", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_claude_alias(c.modelo, kLive), c.resolved);
  }
  // With an empty catalogue no name can match, so the short one comes back.
  EXPECT_EQ(resolve_claude_alias("opus", {}), "opus");
}

TEST(ClaudeAlias, OnlyClaudeTypesAreResolved) {
  // The codex type holds "opus", which the catalogue could resolve, so only the check of the agent
  // kind keeps it as it is. "haiku" does the same for antigravity.
  const std::vector<TipoTarefa> tipos = {{"A", "", AgentKind::claude, "opus", Esforco::low},
                                         {"B", "", AgentKind::codex, "opus", std::nullopt},
                                         {"C", "", AgentKind::antigravity, "haiku", std::nullopt}};
  auto expected = tipos;
  expected[0].modelo = "claude-opus-4-7";
  EXPECT_EQ(resolve_task_type_models(tipos, kLive), expected);
}

struct ModelMigration : ::testing::Test {
  morvik::test::TempDir data;
  morvik::test::TempDir project;
  std::shared_ptr<AppState> st = test::make_app_state(data);
  std::filesystem::path file = project / ".morvik/projeto.json";

  // The dereference takes the value out of the store's result; the optional left over says whether
  // the key is stored.
  std::optional<std::string> stored(std::string_view key) { return *st->store.lock()->get_app_state(key); }
};

TEST_F(ModelMigration, TheGlobalSettingsChangeOnceAndKeepOtherKinds) {
  ASSERT_TRUE(migrate_global_maestro_models(*st->store.lock(), kLive));
  const auto tipos = read_global_task_types(*st->store.lock());
  EXPECT_EQ(tipos[0].modelo, "claude-opus-4-7");  // "Arquitetura", opus
  EXPECT_EQ(tipos[1].modelo, "gpt-6-sol");
  EXPECT_EQ(tipos[2].modelo, "sonnet");  // no sonnet id in the list
  // The raw stored text is kept for comparison, so a second run that reported no change but still
  // wrote something different would be caught.
  const auto before = stored("maestro_tipos");
  EXPECT_FALSE(migrate_global_maestro_models(*st->store.lock(), kLive));
  EXPECT_EQ(stored("maestro_tipos"), before);

  // With no types stored, the maestro's model is all that could change: codex keeps "opus", while
  // Claude below turns "haiku" into "claude-haiku-4" and keeps its effort.
  ASSERT_TRUE(save_global_maestro_config(*st->store.lock(), {AgentKind::codex, "opus", std::nullopt}, {}));
  EXPECT_FALSE(migrate_global_maestro_models(*st->store.lock(), kLive));
  ASSERT_TRUE(save_global_maestro_config(*st->store.lock(), {AgentKind::claude, "haiku", Esforco::high}, {}));
  EXPECT_TRUE(migrate_global_maestro_models(*st->store.lock(), kLive));
  EXPECT_EQ(read_global_maestro_agent(*st->store.lock()),
            (MaestroAgente{AgentKind::claude, "claude-haiku-4", Esforco::high}));
}

TEST_F(ModelMigration, AProjectIsRewrittenOnlyWhenItsClaudeNamesChange) {
  struct Case {
    const char* name;
    const char* json;
    AgentKind global;
    bool rewritten;
    std::optional<std::string> modelo;
    std::optional<std::string> first_type_model;
  };
  // The four cases cover a Claude maestro taken from the global kind, a file whose own codex
  // maestro overrides a global Claude, a codex global kind, and a file that is already resolved.
  // `outro` is a key the settings have no field for.
  const Case cases[] = {
      {"claude maestro by the global kind", R"({"maestroModelo":"opus","maestroEsforco":"low","outro":1})",
       AgentKind::claude, true, "claude-opus-4-7", std::nullopt},
      {"own codex maestro keeps its model, types still resolved",
       R"({"maestro":"codex","maestroModelo":"opus","outro":1,"tipos":[{"nome":"T","agente":"claude","modelo":"haiku"}]})",
       AgentKind::claude, true, "opus", "claude-haiku-4"},
      {"codex global maestro", R"({"maestroModelo":"opus"})", AgentKind::codex, false, "opus", std::nullopt},
      {"nothing to change", R"({ "maestroModelo" : "claude-opus-4-6",  "tipos": [] })", AgentKind::claude, false,
       "claude-opus-4-6", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    morvik::test::write_file(file, c.json);
    const auto migrated = migrate_project_maestro_model(project.path(), kLive, c.global);
    ASSERT_TRUE(migrated) << migrated.error().texto;
    EXPECT_EQ(*migrated, c.rewritten);
    const std::string now = morvik::test::read_file(file);
    if (c.rewritten) {
      // The input has no blank after the colon and the rewritten file has one, so this finds the
      // unknown key in newly written text.
      EXPECT_NE(now.find("\"outro\": 1"), std::string::npos) << now;
    } else {
      // Compared byte for byte: the odd spacing of the last case would not survive a rewrite.
      EXPECT_EQ(now, c.json);
    }
    const ConfigProjeto config = read_project_maestro_config(project.path());
    EXPECT_EQ(config.modelo, c.modelo);
    if (c.first_type_model) {
      EXPECT_EQ(config.tipos.at(0).modelo, c.first_type_model);
    }
  }
  // JSON cut off in the middle. What must be false here is the result itself, meaning an error,
  // and not the flag inside it that says nothing was rewritten.
  morvik::test::write_file(file, "{\"maestroModelo\":");
  EXPECT_FALSE(migrate_project_maestro_model(project.path(), kLive, AgentKind::claude));
}

// The reader leaves out type B (no agent kind reads from "Claude") and the
// effort; the migration must not take that for the file's content.
TEST_F(ModelMigration, WhatDidNotReadStaysAsTheFileHoldsIt) {
  // Laid out just as the writer does it, with sorted keys and two blanks of indentation, so that
  // the model name is the only difference left to find. B's "haiku" has a match in the catalogue
  // and must stay all the same.
  const std::string before = R"({
  "maestroEsforco": "Medium",
  "tipos": [
    {
      "agente": "claude",
      "descricao": "",
      "modelo": "opus",
      "nome": "A"
    },
    {
      "agente": "Claude",
      "descricao": "revisa o que o A escreveu, à mão",
      "modelo": "haiku",
      "nome": "B"
    }
  ]
}
)";
  morvik::test::write_file(file, before);
  const auto migrated = migrate_project_maestro_model(project.path(), kLive, AgentKind::claude);
  ASSERT_TRUE(migrated) << migrated.error().texto;
  EXPECT_TRUE(*migrated);
  std::string expected = before;
  // Six characters are replaced: the four letters and both quotes. Only type A holds this text.
  expected.replace(expected.find("\"opus\""), 6, "\"claude-opus-4-7\"");
  EXPECT_EQ(morvik::test::read_file(file), expected);
  // The dereference reads the flag, so this expects a run that succeeds and rewrites nothing.
  EXPECT_FALSE(*migrate_project_maestro_model(project.path(), kLive, AgentKind::claude));
}

// The failing project is the first tab, so the good one is reached only if the loop goes on after
// an error.
TEST(CatalogueMigration, MovesTheGlobalSettingsAndEveryOpenProjectPastAFailingOne) {
  morvik::test::TempDir data;
  morvik::test::TempDir broken;
  morvik::test::TempDir good;
  // An array that is never closed, so the file can't be parsed.
  morvik::test::write_file(broken / ".morvik/projeto.json", "[");
  morvik::test::write_file(good / ".morvik/projeto.json", R"({"maestroModelo":"opus"})");
  Workspace ws;
  ws.tabs.push_back({.name = "broken", .path = broken.path(), .id = 1, .layout = {}});
  ws.tabs.push_back({.name = "good", .path = good.path(), .id = 2, .layout = {}});
  auto st = test::make_app_state(data, system_clock(), std::move(ws));

  migrate_maestro_models_to_live_catalogue(*st);  // no live list yet
  // Without a live list the migration returns before it reads or saves settings, so the key is
  // still absent.
  EXPECT_FALSE(st->store.lock()->get_app_state("maestro_tipos")->has_value());

  // The live list is set apart from `st`, so the call that expects none has to come before this.
  agents::set_live_models(AgentKind::claude, kLive);
  ::testing::internal::CaptureStderr();
  migrate_maestro_models_to_live_catalogue(*st);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check; the error text after it is left open.
  EXPECT_EQ(err.rfind("catalogo-vivo: migração do projeto " + broken.path().string() + " falhou: ", 0), 0u) << err;
  // One line break means one report: the good project adds nothing to standard error.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(read_global_task_types(*st->store.lock())[0].modelo, "claude-opus-4-7");
  EXPECT_EQ(read_project_maestro_config(good.path()).modelo, "claude-opus-4-7");
}

}  // namespace
}  // namespace morvik::estado
