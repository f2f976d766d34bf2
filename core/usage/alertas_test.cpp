/*
 * Checks which alerts limit_alerts raises, when an earlier alert silences a new one, and the exact
 * wording in both languages. The helpers build windows and states relative to the fixed instant
 * kAgora, so elapsed time and resets are exact and boundary cases can be hit to the second. Most
 * cases go through niveis, which reduces alerts to short strings; the wording test reads the
 * messages themselves.
 */
#include "core/usage/alertas.hpp"

#include <gtest/gtest.h>

#include "core/usage/relogio_fixture.hpp"
#include "tests/support/language.hpp"

namespace morvik::usage {
namespace {

using test::kAgora;
constexpr std::int64_t kSemanaS = 604'800;

// A weekly window `decorrido` seconds into its period.
JanelaLida semanal(double usado, std::int64_t decorrido, std::string id = "semanal") {
  // The reset is placed so that exactly `decorrido` seconds have passed at kAgora. Passing
  // kSemanaS puts the reset at kAgora itself, where the projected pace equals the reading and
  // cannot exceed 100 on its own.
  return JanelaLida{std::move(id), "7 dias", usado, kAgora - decorrido + kSemanaS, 10080};
}

EstadoProvedor estado(std::vector<JanelaLida> janelas, AgentKind provedor = AgentKind::claude) {
  return EstadoProvedor{provedor, std::move(janelas), std::nullopt, kAgora - 10, false};
}

// Joins window id and level, as in "semanal 95", so one vector comparison checks window, level and
// order together. The default configuration is used.
std::vector<std::string> niveis(const std::vector<EstadoProvedor>& estados,
                                const std::vector<AvisoLimite>& dados = {}) {
  std::vector<std::string> out;
  for (const auto& a : limit_alerts(estados, config_alertas_padrao(), dados, kAgora))
    out.push_back(a.janela + " " + a.nivel);
  return out;
}

TEST(LimitAlerts, ThresholdsPaceAndTheSessionWindow) {
  struct Case {
    const char* name;
    std::vector<JanelaLida> janelas;
    std::vector<std::string> esperado;
  };
  // Halfway through the week the projection is twice the reading: 50 gives exactly 100, 60 gives
  // 120 and 96 gives 192.
  const std::int64_t metade = kSemanaS / 2;
  const Case cases[] = {
      {"exactly 80.0 raises 80", {semanal(80.0, kSemanaS)}, {"semanal 80"}},
      {"just below 80 raises nothing", {semanal(79.99, kSemanaS)}, {}},
      {"95 raises only 95", {semanal(95, kSemanaS)}, {"semanal 95"}},
      {"96 with a pace above 100 raises 95 then ritmada", {semanal(96, metade)}, {"semanal 95", "semanal ritmada"}},
      {"a pace of exactly 100 raises nothing", {semanal(50, metade)}, {}},
      {"a pace of 120 raises ritmada", {semanal(60, metade)}, {"semanal ritmada"}},
      {"59 minutes into the week is too early for pace", {semanal(10, 3'540)}, {}},
      {"60 minutes into the week can pace", {semanal(10, 3'600)}, {"semanal ritmada"}},
      {"the 5h window at 95", {JanelaLida{"5h", "Sessão (5 h)", 95, kAgora + 60, 300}}, {"5h 5h-95"}},
      {"a 300-minute window under another id", {JanelaLida{"outra", "x", 99, kAgora + 60, 300}}, {}},
      {"no reset instant never alerts", {JanelaLida{"semanal", "7 dias", 99, std::nullopt, 10080}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(niveis({estado(c.janelas)}), c.esperado);
  }
}

TEST(LimitAlerts, StaleFailedAndUnlistedStatesNeverAlert) {
  // 99% would raise an alert in a fresh, listed state, so an empty result can come only from the
  // property each state changes.
  EstadoProvedor velho = estado({semanal(99, kSemanaS)});
  velho.desatualizada = true;
  EstadoProvedor falho = estado({semanal(99, kSemanaS)});
  falho.resultado = ErroSonda{ErroSonda::Tipo::sem_resposta, std::nullopt};
  EXPECT_TRUE(niveis({velho, falho}).empty());
  ConfigAlertas so_codex = config_alertas_padrao();
  so_codex.ordem = {AgentKind::codex};
  EXPECT_TRUE(limit_alerts({estado({semanal(99, kSemanaS)})}, so_codex, {}, kAgora).empty());
}

TEST(LimitAlerts, AnAlertIsGivenOncePerWindowPeriod) {
  // At the end of the week 85% projects to 85%, so "80" is the one alert possible and the result
  // size is either 1 or 0.
  const JanelaLida janela = semanal(85, kSemanaS);
  const std::int64_t reinicia = *janela.reinicia_em;
  struct Case {
    std::int64_t gravado;
    bool novo;
  };
  // The match is symmetric around the reset and excludes its limit: 1,799 s on either side is the
  // same period, 1,800 s is a new one.
  for (const auto& [gravado, novo] :
       {Case{reinicia, false}, Case{reinicia - 1'799, false}, Case{reinicia + 1'799, false},
        Case{reinicia - 1'800, true}, Case{reinicia + 1'800, true}, Case{reinicia - 20 * 60, false},
        Case{reinicia + 31 * 60, true}}) {
    SCOPED_TRACE(gravado - reinicia);
    const AvisoLimite dado{gravado, "semanal", "80", "", AgentKind::claude};
    EXPECT_EQ(niveis({estado({janela})}, {dado}).size(), novo ? 1u : 0u);
  }
  // Another provider, window or level does not count.
  const AvisoLimite outro{reinicia, "semanal", "95", "", AgentKind::claude};
  EXPECT_EQ(niveis({estado({janela})}, {outro}).size(), 1u);
}

TEST(TextoAviso, NamesProviderWindowPercentageAndDurations) {
  const std::int64_t metade = kSemanaS / 2;
  {
    // The inner block ends this guard before the Portuguese one below is created.
    test::LanguageGuard en(true);
    const auto avisos = limit_alerts({estado({semanal(60, metade, "semanal:gemini")}, AgentKind::antigravity)},
                                     config_alertas_padrao(), {}, kAgora);
    ASSERT_EQ(avisos.size(), 1u);
    // 60% in 302,400 s leaves 40% for 201,600 s, which is 2 d 8 h, while the reset is 302,400 s
    // away, or 3 d 12 h.
    EXPECT_EQ(avisos[0].mensagem, "Antigravity · weekly:gemini pace 60% — runs out in 2d 8h, resets in 3d 12h");
    const auto nota = notificacoes_dos_avisos(avisos);
    EXPECT_EQ(nota[0].first, "Antigravity");
  }
  test::LanguageGuard pt(false);
  // 80.5% projects to about 81.5% here, below the pace limit, so the first alert is the threshold
  // one; its percentage rounds up to 81.
  const auto avisos = limit_alerts({estado({semanal(80.5, kSemanaS - 7'200)})}, config_alertas_padrao(), {}, kAgora);
  ASSERT_FALSE(avisos.empty());
  EXPECT_EQ(avisos[0].mensagem, "Claude · semanal em 81% — reinicia em 2 h 0 min");
  EXPECT_EQ(notificacoes_dos_avisos(avisos)[0].first, "Claude Code");
  const JanelaLida sessao{"5h", "", 97, kAgora + 3'000, 300};
  EXPECT_EQ(texto_aviso(AgentKind::codex, sessao, "5h-95", kAgora + 3'000, kAgora, false, 0),
            "Codex · 5h em 97% — reinicia em 50 min");
  // The reset shown comes from the argument, not from the window, whose own reset is almost seven
  // days away. 90,061 s is 1 d 1 h 1 min 1 s, and the text keeps the two largest units.
  EXPECT_EQ(texto_aviso(AgentKind::codex, semanal(50, 100), "ritmada", kAgora + 90'061, kAgora, false, 0),
            "Codex · semanal ritmada 50% — reinicia em 1 d 1 h");
}

}  // namespace
}  // namespace morvik::usage
