/*
 * Checks when stored usage readings pause a provider's task and which other provider is then
 * offered. Each test saves readings, and limits where it needs them, through a fixture that owns
 * the database, then asks for a verdict at the fixed instant kAgora. Rows must be saved before the
 * verdict is asked for, because the check works from the store, the agent and the time alone.
 */
#include "core/usage/pausa_uso.hpp"

#include <gtest/gtest.h>

#include "core/usage/relogio_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::usage {
namespace {

using test::kAgora;

// The defaults describe a current window, so a case spells out only what it varies: reinicia_em =
// kAgora gives a window that has already renewed, and idade = 601 an old reading.
store::UsoLeituraRow leitura_recente(std::string provedor, std::string janela, double pct,
                                     std::optional<std::int64_t> reinicia_em = kAgora + 3600, std::int64_t idade = 60) {
  return store::UsoLeituraRow{std::move(provedor), std::move(janela), "", pct, reinicia_em, 300, kAgora - idade};
}

class PausaUsoTest : public ::testing::Test {
 protected:
  // A fresh database each call, so a table's cases never see each other's rows.
  void SetUp() override {
    // The old store goes first, because temp_.emplace() destroys the TempDir that holds its
    // database file.
    store_.reset();
    temp_.emplace();
    auto opened = store::open_store(*temp_ / "morvik.db");
    ASSERT_TRUE(opened) << opened.error().texto;
    store_.emplace(std::move(*opened));
  }

  void ler(const std::vector<store::UsoLeituraRow>& leituras) { ASSERT_TRUE(store_->insert_uso_leituras(leituras)); }
  void limite(std::string provedor, double pct) {
    ASSERT_TRUE(store_->save_uso_config({std::move(provedor), "assinatura", std::nullopt, pct}));
  }
  std::optional<maestro::PausaUso> pausa(AgentKind agente) { return verificar_pausa_uso(*store_, agente, kAgora); }

  // Declared before store_, so that on destruction the store goes before its directory.
  std::optional<test::TempDir> temp_;
  std::optional<store::Store> store_;
};

TEST_F(PausaUsoTest, AWindowAtTheLimitPausesAndSuggestsAProviderBelowItsOwnLimit) {
  const struct {
    const char* name;
    std::vector<store::UsoLeituraRow> leituras;
    std::optional<maestro::PausaUso> esperado;
  } cases[] = {
      {"claude at exactly its limit, codex under its own",
       {leitura_recente("claude", "5h", 80), leitura_recente("codex", "5h", 49.5)},
       maestro::PausaUso{"claude", "5h", 80, "oficial", kAgora + 3600, AgentKind::codex}},
      {"codex at exactly its own limit is no suggestion",
       {leitura_recente("claude", "5h", 95), leitura_recente("codex", "semanal", 50)},
       maestro::PausaUso{"claude", "5h", 95, "oficial", kAgora + 3600, std::nullopt}},
      {"codex without a current window is no suggestion",
       {leitura_recente("claude", "semanal", 81, std::nullopt), leitura_recente("codex", "5h", 10, kAgora)},
       maestro::PausaUso{"claude", "semanal", 81, "oficial", std::nullopt, std::nullopt}},
      {"the same percentage in two windows takes the later one",
       {leitura_recente("claude", "5h", 90), leitura_recente("claude", "semanal", 90, kAgora + 99)},
       maestro::PausaUso{"claude", "semanal", 90, "oficial", kAgora + 99, std::nullopt}},
      {"the highest window wins, a per-model weekly window counts",
       {leitura_recente("claude", "5h", 99), leitura_recente("claude", "semanal:opus", 85)},
       maestro::PausaUso{"claude", "5h", 99, "oficial", kAgora + 3600, std::nullopt}},
      {"under the limit", {leitura_recente("claude", "5h", 79.9)}, std::nullopt},
      {"a renewed window is ignored", {leitura_recente("claude", "5h", 100, kAgora)}, std::nullopt},
      {"other window ids do not count", {leitura_recente("claude", "mensal", 100)}, std::nullopt},
      {"an old reading without history keeps its read value",
       {leitura_recente("claude", "5h", 88, kAgora + 3600, 601)},
       maestro::PausaUso{"claude", "5h", 88, "oficial", kAgora + 3600, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An ASSERT that fails inside SetUp leaves only SetUp; this wrapper ends the test as well,
    // before the helpers dereference an empty store_.
    ASSERT_NO_FATAL_FAILURE(SetUp());
    limite("claude", 80);
    limite("codex", 50);
    ler(c.leituras);
    EXPECT_EQ(pausa(AgentKind::claude), c.esperado);
  }
}

TEST_F(PausaUsoTest, ACodexTaskIsOfferedClaude) {
  // No limit is saved, so the default of 90 holds for both: 92 pauses codex, while 30 leaves
  // claude free to be suggested.
  ler({leitura_recente("codex", "5h", 92), leitura_recente("claude", "5h", 30)});
  EXPECT_EQ(pausa(AgentKind::codex),
            (maestro::PausaUso{"codex", "5h", 92, "oficial", kAgora + 3600, AgentKind::claude}));
}

TEST_F(PausaUsoTest, WithoutASettingTheLimitIsNinetyAndZeroPausesEveryCurrentWindow) {
  ler({leitura_recente("claude", "5h", 90), leitura_recente("codex", "5h", 0.5)});
  EXPECT_TRUE(pausa(AgentKind::claude));
  // A reading of 0.5 is far below the default limit, so it is the saved 0 that makes codex pause.
  limite("codex", 0);
  EXPECT_EQ(pausa(AgentKind::codex)->pct, 0.5);
}

TEST_F(PausaUsoTest, AntigravityAndOpenCodeTasksAreNeverHeldBack) {
  // Both agents stand at 100, and antigravity even has a limit of 0, yet neither pauses. The
  // summaries differ, though: opencode's stays empty despite its stored reading, while
  // antigravity's still reports its maximum.
  ler({leitura_recente("antigravity", "5h", 100), leitura_recente("opencode", "5h", 100)});
  limite("antigravity", 0);
  EXPECT_EQ(pausa(AgentKind::antigravity), std::nullopt);
  EXPECT_EQ(pausa(AgentKind::opencode), std::nullopt);
  const auto leituras = store_->latest_uso_leituras();
  ASSERT_TRUE(leituras);
  const ResumoUsoProvedor opencode = resumo_uso_provedor(*store_, "opencode", *leituras, kAgora);
  EXPECT_FALSE(opencode.tem_max);
  EXPECT_TRUE(opencode.janelas.empty());
  const ResumoUsoProvedor antigravity = resumo_uso_provedor(*store_, "antigravity", *leituras, kAgora);
  EXPECT_TRUE(antigravity.tem_max);
  EXPECT_EQ(antigravity.max_pct, 100);
}

}  // namespace
}  // namespace morvik::usage
