/*
 * Checks the meter summary against real stores in temporary folders, with times set relative to
 * kAgora. One test runs a table of readings through resumo_medidor and compares only the remaining
 * shares. The other writes a reading and three warnings through the fixture's store, then checks
 * the labels, the order and the JSON text.
 */
#include "core/usage/resumo_provedor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/usage/relogio_fixture.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::usage {
namespace {

using test::kAgora;
using ::testing::ElementsAre;

// By default the row was read a minute before kAgora and resets an hour after it, so its window is
// still running; a case passes its own reinicia to make a window that is already over.
store::UsoLeituraRow leitura(std::string provedor, std::string janela, double pct, std::int64_t lido_em = kAgora - 60,
                             std::optional<std::int64_t> reinicia = kAgora + 3'600) {
  return {std::move(provedor), std::move(janela), "r", pct, reinicia, 300, lido_em};
}

class ResumoProvedorTest : public ::testing::Test {
 protected:
  store::Store& store() { return *store_; }
  void gravar(std::vector<store::UsoLeituraRow> rows) { ASSERT_TRUE(store().insert_uso_leituras(rows)); }

  test::TempDir temp;
  // The initializer uses temp, so temp must stay declared above it. Destruction runs in reverse,
  // which releases the store before the folder that holds its database.
  std::optional<store::Store> store_ = [this] {
    auto s = store::open_store(temp / "morvik.db");
    if (!s) throw std::runtime_error(s.error().texto);
    return std::move(*s);
  }();
};

TEST_F(ResumoProvedorTest, MeterSummaryPrefersTheWeeklyWindow) {
  struct Caso {
    const char* nome;
    std::vector<store::UsoLeituraRow> leituras;
    std::vector<ProvedorRestante> esperado;
  };
  const Caso casos[] = {
      {"weekly 40 % beside 5 h 90 %",
       {leitura("claude", "5h", 90), leitura("claude", "semanal", 40)},
       {{"claude", 60}}},
      {"only the 5 h window", {leitura("codex", "5h", 90)}, {{"codex", 10}}},
      {"every window renewed", {leitura("codex", "5h", 90, kAgora - 60, kAgora - 1)}, {{"codex", std::nullopt}}},
      {"providers by name",
       {leitura("codex", "semanal", 20), leitura("antigravity", "semanal:gemini", 70), leitura("claude", "5h", 5)},
       {{"antigravity", 30}, {"claude", 95}, {"codex", 80}}},
      {"no readings", {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case opens a store in a folder of its own, so rows from an earlier case cannot add
    // providers to a later one.
    test::TempDir pasta;
    auto s = store::open_store(pasta / "morvik.db");
    ASSERT_TRUE(s);
    if (!c.leituras.empty()) {
      ASSERT_TRUE(s->insert_uso_leituras(c.leituras));
    }
    const auto resumo = resumo_medidor(*s, kAgora);
    ASSERT_TRUE(resumo) << resumo.error().texto;
    EXPECT_EQ(resumo->provedores, c.esperado);
  }
}

TEST_F(ResumoProvedorTest, MeterSummaryListsTheLastDaysWarningsWithTheirLabels) {
  // The labels expected below are the English ones, so the language is set before the summary
  // builds them.
  test::LanguageGuard ingles(true);
  gravar({{"claude", "semanal:opus", "Opus (7 days)", 96, kAgora + 3'600, 10'080, kAgora - 60}});
  ASSERT_TRUE(store().save_uso_aviso("claude", "semanal", "80", kAgora + 3'600, kAgora - 100));
  ASSERT_TRUE(store().save_uso_aviso("claude", "semanal:opus", "95", kAgora + 3'600, kAgora - 50));
  // At 86,401 seconds old, this warning is one second past the day that resumo_medidor asks for,
  // so the count below is two, not three.
  ASSERT_TRUE(store().save_uso_aviso("codex", "5h", "5h-95", kAgora + 3'600, kAgora - 86'401));
  const auto resumo = resumo_medidor(store(), kAgora);
  ASSERT_TRUE(resumo);
  EXPECT_EQ(resumo->alertas, 2u);
  EXPECT_THAT(resumo->avisos, ElementsAre(AlertaUso{"claude", "Week · Opus", "95", kAgora - 50},
                                          AlertaUso{"claude", "Week", "80", kAgora - 100}));
  // The reading is 96 % used, which leaves 4.0. The plain "semanal" warning has no reading of the
  // same window, so its label comes from the window key alone.
  EXPECT_EQ(json::to_text(*resumo),
            R"({"provedores":[{"provedor":"claude","restante_pct":4.0}],"alertas":2,"avisos":[)"
            R"({"provedor":"claude","janela":"Week · Opus","limite":"95","avisado_em":1799999950},)"
            R"({"provedor":"claude","janela":"Week","limite":"80","avisado_em":1799999900}]})");
}

}  // namespace
}  // namespace morvik::usage
