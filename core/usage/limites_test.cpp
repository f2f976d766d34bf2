/*
 * Checks the list helpers on hand-made windows and literal instants, then the texts made for
 * durations, Antigravity groups and plans. Most tests run a table of cases, with SCOPED_TRACE
 * naming the one that fails. The language is global state: the duration test switches it and ends
 * with it set to Portuguese.
 */
#include "core/usage/limites.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"
#include "core/usage/textos_limites.hpp"

namespace morvik::usage {
namespace {

// Label, use and length follow from the id or are fixed, so two windows with the same id and reset
// compare equal.
JanelaLida janela(const char* id, std::optional<std::int64_t> reinicia = std::nullopt) {
  return {id, std::string("rotulo ") + id, 42.5, reinicia, 300};
}

TEST(ColetarLeituras, OneRowPerWindowOfEverySuccessfulReading) {
  // One provider fails, one reads an empty list and one gives two windows; only the last should
  // lead to rows.
  const auto read = [](AgentKind p, std::int64_t) -> LeituraProvedor {
    if (p == AgentKind::codex) return std::unexpected(ErroSonda{ErroSonda::Tipo::sem_resposta, std::nullopt});
    if (p == AgentKind::antigravity) return std::vector<JanelaLida>{};
    return std::vector<JanelaLida>{janela("5h", 99), janela("semanal")};
  };
  // The order asked for differs from that of the codes, so the entries must follow the request.
  const auto entries = ler_todos_provedores({AgentKind::codex, AgentKind::claude, AgentKind::antigravity}, read, 1000);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].provedor, AgentKind::codex);
  const auto rows = coletar_leituras(entries, 1000);
  // The 1000 closing each row is the refresh instant, and the window without a reset keeps an
  // empty one.
  EXPECT_EQ(rows, (std::vector<store::UsoLeituraRow>{
                      {"claude", "5h", "rotulo 5h", 42.5, 99, 300, 1000},
                      {"claude", "semanal", "rotulo semanal", 42.5, std::nullopt, 300, 1000}}));
  EXPECT_TRUE(coletar_leituras({entries[0]}, 1000).empty());
}

TEST(ColetarEstadosTela, FollowsTheDisplayOrderAndSkipsProvidersWithoutEntry) {
  struct Stored {
    AgentKind provedor;
    int n;
  };
  // Codex is stored twice and only its first entry, 1, is shown. Claude comes first in the display
  // order, and Antigravity has no entry, hence {2, 1}.
  const std::vector<Stored> stored{{AgentKind::codex, 1}, {AgentKind::claude, 2}, {AgentKind::codex, 3}};
  const auto states = coletar_estados_tela({AgentKind::claude, AgentKind::antigravity, AgentKind::codex}, stored,
                                           [](const Stored& s) { return s.n; });
  EXPECT_EQ(states, (std::vector<int>{2, 1}));
}

TEST(FiltrarAvisosNovos, DropsAlertsGivenForTheSameWindowLevelAndReset) {
  const auto aviso = [](std::optional<std::int64_t> reset, const char* nivel = "80", AgentKind p = AgentKind::claude) {
    return AvisoLimite{reset, "5h", nivel, "msg", p};
  };
  struct Case {
    const char* name;
    AvisoLimite given;
    AvisoLimite computed;
    bool kept;
  };
  const std::int64_t t = 100'000;
  // The names tell where the given alert's reset lies relative to the computed one. 1799 seconds
  // either way is the same alert, 1800 is a new one, and a reset on one side only never matches.
  const Case cases[] = {
      {"reset 1799 later", aviso(t + 1799), aviso(t), false},
      {"reset 1799 earlier", aviso(t - 1799), aviso(t), false},
      {"reset 1800 later", aviso(t + 1800), aviso(t), true},
      {"neither has a reset", aviso(std::nullopt), aviso(std::nullopt), false},
      {"given has a reset", aviso(t), aviso(std::nullopt), true},
      {"another level", aviso(t, "80"), aviso(t, "95"), true},
      {"another provider", aviso(t), aviso(t, "80", AgentKind::codex), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AvisoLimite computed = c.computed;
    // The text differs from the given alert's in every case, so the dropped ones prove that it is
    // not compared.
    computed.mensagem = "other text";
    const auto kept = filtrar_avisos_novos({computed}, {c.given});
    EXPECT_EQ(kept.size(), c.kept ? 1u : 0u);
  }
  // The first alert is 99999 seconds from `t` and the last has another level, so only the middle
  // one goes and the order stays.
  const auto order = filtrar_avisos_novos({aviso(1), aviso(t), aviso(2, "95")}, {aviso(t)});
  EXPECT_EQ(order, (std::vector<AvisoLimite>{aviso(1), aviso(2, "95")}));
}

TEST(ColetarEstadosAtualizados, KeepsKnownWindowsOnFailureAndCurrentModelWeeksForClaude) {
  const std::int64_t now = 5000;
  // At 5000, "semanal:opus" is still current and "semanal:old" has passed. Codex also has a
  // current "semanal:x", to show that the carry-over is for Claude only.
  std::map<AgentKind, EntradaConhecida> known{
      {AgentKind::claude, {{janela("5h", 6000), janela("semanal:opus", 9000), janela("semanal:old", 4000)}, 4000}},
      {AgentKind::codex, {{janela("semanal:x", 9000)}, 3000}},
  };
  // Claude starts as read, so its change to the failure and back to none can both be seen.
  std::map<AgentKind, std::optional<ErroSonda>> last{{AgentKind::claude, std::nullopt}};
  const ErroSonda failed{ErroSonda::Tipo::falhou, "2.1.0"};

  auto failures = coletar_estados_atualizados(
      {{AgentKind::claude, std::unexpected(failed)}, {AgentKind::antigravity, std::unexpected(ErroSonda{})}}, last,
      known, now);
  ASSERT_EQ(failures.size(), 2u);
  // A failure keeps the known list whole, the expired "semanal:old" included, along with its read
  // time of 4000.
  EXPECT_EQ(failures[0], (EntradaAtualizada{known[AgentKind::claude].janelas, failed, 4000, true, AgentKind::claude}));
  // Nothing is known for Antigravity, so its entry has no windows and takes the present instant.
  EXPECT_EQ(failures[1], (EntradaAtualizada{{}, ErroSonda{}, now, true, AgentKind::antigravity}));
  EXPECT_EQ(last[AgentKind::claude], failed);

  auto reads = coletar_estados_atualizados(
      {{AgentKind::claude, std::vector{janela("5h", 7000)}}, {AgentKind::codex, std::vector{janela("5h", 7000)}}}, last,
      known, now);
  ASSERT_EQ(reads.size(), 2u);
  // The new "5h" comes first and "semanal:opus" after it. The known "5h" is not carried over
  // although its reset at 6000 is still ahead, because its id lacks the prefix.
  EXPECT_EQ(reads[0],
            (EntradaAtualizada{
                {janela("5h", 7000), janela("semanal:opus", 9000)}, std::nullopt, now, false, AgentKind::claude}));
  EXPECT_EQ(reads[1].janelas, std::vector{janela("5h", 7000)});
  EXPECT_EQ(last[AgentKind::claude], std::nullopt);

  // A new window with the same id replaces the known one.
  EXPECT_TRUE(janelas_semanais_vigentes(known[AgentKind::claude].janelas, {janela("semanal:opus", 9500)}, now).empty());
}

TEST(TextosLimites, DurationTextsInBothLanguages) {
  struct Case {
    std::int64_t seconds;
    const char* pt;
    const char* en;
  };
  // Only the two largest units are shown and the rest is cut off: 90061 seconds is 1 day, 1 hour,
  // 1 minute and 1 second, and gives "1 d 1 h". Less than a minute, or a negative time, gives zero
  // minutes.
  const Case cases[] = {{90061, "1 d 1 h", "1d 1h"}, {3700, "1 h 1 min", "1h 1m"}, {3600, "1 h 0 min", "1h 0m"},
                        {86400, "1 d 0 h", "1d 0h"}, {59, "0 min", "0m"},          {-5, "0 min", "0m"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    // The language must be set before the call, since texto_duracao takes no language argument.
    set_global_language(false);
    EXPECT_EQ(texto_duracao(c.seconds), c.pt);
    set_global_language(true);
    EXPECT_EQ(texto_duracao(c.seconds), c.en);
  }
  set_global_language(false);
  EXPECT_EQ(formatar_partes_duracao({}), "");
  EXPECT_EQ(formatar_partes_duracao({{0, "m"}}), "0m");
  EXPECT_EQ(formatar_partes_duracao({{1, "d"}, {0, "h"}}), "1d0h");
  EXPECT_EQ(formatar_partes_duracao({{9223372036854775807, "d"}}), "9223372036854775807d");
  // Unlike texto_duracao, this one does not raise a negative value to zero.
  EXPECT_EQ(formatar_partes_duracao({{-5, "m"}}), "-5m");
}

TEST(TextosLimites, AntigravityGroupWords) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(coletar_grupos_antigravity("modelos premium"), (Words{"Modelos", "Premium"}));
  // The no-break space separates words just as a plain space does.
  EXPECT_EQ(coletar_grupos_antigravity("  GEMINI\u00a0pro "), (Words{"Gemini", "Pro"}));
  EXPECT_EQ(coletar_grupos_antigravity(" \t "), Words{});
  // Capitalising can lengthen the word, as one "ß" becomes "SS", and it reaches beyond ASCII, as
  // "é" below shows.
  EXPECT_EQ(nome_grupo_antigravity("ßeta"), "SSeta");
  EXPECT_EQ(nome_grupo_antigravity("éCLAIR"), "Éclair");
  EXPECT_EQ(nome_grupo_antigravity(""), "");
}

TEST(TextosLimites, PlanTextReadsStringsAndSkipsOtherValues) {
  struct Case {
    const char* json;
    bool ok;
    std::optional<std::string> text;
  };
  // Valid JSON of another type succeeds with no text, while malformed input fails. An empty string
  // is kept as a text, not turned into none.
  const Case cases[] = {
      {R"("plus")", true, "plus"},
      {R"("")", true, ""},
      {"null", true, std::nullopt},
      {"12.5", true, std::nullopt},
      {"true", true, std::nullopt},
      {R"(["pro"])", true, std::nullopt},
      {R"({"a":"pro"})", true, std::nullopt},
      {"pro", false, std::nullopt},
      {R"(["pro")", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The tail shows that the reader stops right after the value, at the comma. It also completes
    // two failing cases: `["pro"` goes on as a list that never closes, and the empty input starts
    // at a comma.
    const std::string text = std::string(c.json) + ",\"next\"";
    json::Reader reader(text);
    // The old value proves that a non-string clears the output instead of leaving it alone.
    std::optional<std::string> out = "stale";
    ASSERT_EQ(desserializar_valor_json(reader, out), c.ok);
    // After a failure neither the output nor the reader's position is checked.
    if (!c.ok) continue;
    EXPECT_EQ(out, c.text);
    EXPECT_EQ(reader.peek(), ',');
  }
}

}  // namespace
}  // namespace morvik::usage
