/*
 * Pins the display texts and records built from provider readings: compact times, window labels,
 * weekly pace, status and the JSON of the whole list. Cases that depend on the clock pass the
 * fixed kAgora as the current time, so resets are offsets from it and results stay exact. Tests
 * that compare texts set the language through a LanguageGuard first, false for Portuguese and true
 * for English.
 */
#include "core/usage/exibicao.hpp"

#include <gtest/gtest.h>

#include "core/usage/relogio_fixture.hpp"
#include "tests/support/language.hpp"

namespace morvik::usage {
namespace {

using test::kAgora;

TEST(TextosDeExibicao, CompactTimesDurationsAndLabels) {
  struct Case {
    std::int64_t s;
    const char* pt;
    const char* en;
  };
  // Rows sit on unit edges: 59 s is still the word, 60 s becomes 1m, and a zero lower unit is
  // kept, as in 1h0m. At most two units show, so 90061 s (1 d 1 h 1 min 1 s) gives 1d1h.
  for (const auto& c : {Case{59, "agora", "now"}, Case{60, "1m", "1m"}, Case{3'600, "1h0m", "1h0m"},
                        Case{86'400, "1d0h", "1d0h"}, Case{90'061, "1d1h", "1d1h"}}) {
    SCOPED_TRACE(c.s);
    {
      test::LanguageGuard pt(false);
      EXPECT_EQ(texto_renovacao_compacto(c.s), c.pt);
    }
    test::LanguageGuard en(true);
    EXPECT_EQ(texto_renovacao_compacto(c.s), c.en);
  }
  struct Rotulo {
    const char* id;
    const char* rotulo;
    const char* pt;
    const char* en;
  };
  // The id decides the label: 5h ignores the given text, a semanal: prefix keeps the group name
  // without its 7-day suffixes, even two in a row, and an unknown id passes its text through
  // untranslated.
  for (const auto& r :
       {Rotulo{"5h", "qualquer", "5 h", "5 h"}, Rotulo{"semanal", "7 dias", "Semana", "Week"},
        Rotulo{"semanal:claude-gpt", "Claude e GPT (7 dias)", "Semana · Claude e GPT", "Week · Claude and GPT"},
        Rotulo{"semanal:", "Opus (7 days) (7 dias)", "Semana · Opus", "Week · Opus"},
        Rotulo{"outra", "Como está", "Como está", "Como está"}}) {
    SCOPED_TRACE(r.id);
    {
      test::LanguageGuard pt(false);
      EXPECT_EQ(rotulo_janela(r.id, r.rotulo), r.pt);
    }
    test::LanguageGuard en(true);
    EXPECT_EQ(rotulo_janela(r.id, r.rotulo), r.en);
  }
}

TEST(RitmoJanela, ProjectsTheWeeklyPace) {
  const std::int64_t semana = 604'800;
  // Places the reset so that exactly `decorrido` seconds of the window have passed at kAgora.
  const auto janela = [&](double usado, std::int64_t decorrido, std::uint32_t minutos = 10080,
                          std::string id = "semanal") {
    return JanelaLida{std::move(id), "7 dias", usado, kAgora - decorrido + minutos * 60, minutos};
  };
  {
    test::LanguageGuard en(true);
    // Pace is usage over the elapsed share: 50 / 0.5 = 100. Exactly 100 lasts until the reset, so
    // no run-out text follows.
    EXPECT_EQ(ritmo_janela(janela(50, semana / 2), kAgora), "Weekly pace 100.0%");
    // 60% took 302400 s, so the remaining 40% takes 201600 s, which is 2 d 8 h and falls before
    // the reset.
    EXPECT_EQ(ritmo_janela(janela(60, semana / 2), kAgora), "Weekly pace 120.0% · at this pace, runs out in 2d 8h");
  }
  test::LanguageGuard pt(false);
  EXPECT_EQ(ritmo_janela(janela(60, semana / 2), kAgora), "Ritmada semanal 120,0% · nesse ritmo, acaba em 2 d 8 h");
  // Too little of the week has passed to project from.
  EXPECT_EQ(ritmo_janela(janela(60, 3'599), kAgora), std::nullopt);
  EXPECT_EQ(ritmo_janela(JanelaLida{"semanal", "", 60, std::nullopt, 10080}, kAgora), std::nullopt);
  // The minimum is not a flat hour: 900 s of a 300-minute window is 5% of it, and 1 / 0.05 = 20.
  // The next case has the same numbers and no pace, because its id is not a weekly one.
  EXPECT_EQ(ritmo_janela(janela(1, 900, 300, "semanal:x"), kAgora), "Ritmada semanal 20,0%");
  EXPECT_EQ(ritmo_janela(janela(1, 900, 300, "5h"), kAgora), std::nullopt);
}

TEST(MontarListaLimites, ProvidersInOrderThenOpenCode) {
  test::LanguageGuard en(true);
  // Out-of-range readings: usado_pct keeps 120 and -5 as read, while restante_pct is held to 0 and
  // 100. The tightest value is therefore 0, and the window without a reset takes no part in
  // menor_renovacao_s.
  const EstadoProvedor codex{AgentKind::codex,
                             {{"5h", "Sessão (5 h)", 120, kAgora + 5'400, 300},
                              {"semanal", "7 dias", -5, kAgora + 5'400, 10080},
                              {"x", "sem reset", 30, std::nullopt, 60}},
                             std::nullopt,
                             kAgora - 30,
                             false};
  // A reset at kAgora itself already counts as past, like one a second earlier: both windows show
  // 0 used and 100 left, with no renewal time.
  const EstadoProvedor claude{AgentKind::claude,
                              {{"5h", "Sessão (5 h)", 70, kAgora, 300}, {"semanal", "7 dias", 40, kAgora - 1, 10080}},
                              ErroSonda{ErroSonda::Tipo::falhou, "2.1"},
                              kAgora - 900,
                              true};
  // Given codex first, to show that the output order is fixed. The plan text is trimmed and
  // capitalised, and a blank one becomes null.
  const auto lista = montar_lista_limites({codex, claude}, {{"codex", "  plus ", 1}, {"claude", " ", 1}}, kAgora);
  EXPECT_EQ(
      json_lista_limites(lista),
      R"([{"provedor":"claude","nome":"Claude Code","estado":{"tipo":"falhou","tela_desconhecida":true,"versao":"2.1"},)"
      R"("plano":null,"janelas":[)"
      R"({"id":"5h","rotulo":"5 h","usado_pct":0.0,"restante_pct":100.0,"renova_em":null,"sem_uso_desde_renovacao":true,"ritmo":null},)"
      R"({"id":"semanal","rotulo":"Week","usado_pct":0.0,"restante_pct":100.0,"renova_em":null,"sem_uso_desde_renovacao":true,"ritmo":null}],)"
      R"("menor_renovacao_s":null,"renova_compacto":null,"restante_pct_apertado":100.0,"lido_em":1799999100,"desatualizada":true},)"
      R"({"provedor":"codex","nome":"Codex","estado":{"tipo":"ok"},"plano":"Plus","janelas":[)"
      R"({"id":"5h","rotulo":"5 h","usado_pct":120.0,"restante_pct":0.0,"renova_em":"1h30m","sem_uso_desde_renovacao":false,"ritmo":null},)"
      R"({"id":"semanal","rotulo":"Week","usado_pct":-5.0,"restante_pct":100.0,"renova_em":"1h30m","sem_uso_desde_renovacao":false,"ritmo":"Weekly pace -5.0%"},)"
      R"({"id":"x","rotulo":"sem reset","usado_pct":30.0,"restante_pct":70.0,"renova_em":null,"sem_uso_desde_renovacao":false,"ritmo":null}],)"
      R"("menor_renovacao_s":5400,"renova_compacto":"1h30m","restante_pct_apertado":0.0,"lido_em":1799999970,"desatualizada":false},)"
      R"({"provedor":"opencode","nome":"OpenCode","estado":{"tipo":"sem_medidor"},"plano":null,"janelas":[],)"
      R"("menor_renovacao_s":null,"renova_compacto":null,"restante_pct_apertado":null,"lido_em":1800000000,"desatualizada":false}])");
}

TEST(MontarEstadoProvedor, StatusFromTheLastOutcome) {
  using T = EstadoMedidor::Tipo;
  struct Case {
    std::optional<ErroSonda> resultado;
    bool com_janela;
    EstadoMedidor esperado;
  };
  // Without an error the windows decide between ok and sem_medidor; an error wins even when
  // windows remain. Both falhou and sem_resposta show as falhou, but only the first sets
  // tela_desconhecida.
  const Case cases[] = {
      {std::nullopt, true, {T::ok, false, std::nullopt}},
      {std::nullopt, false, {T::sem_medidor, false, std::nullopt}},
      {ErroSonda{ErroSonda::Tipo::nao_instalado, std::nullopt}, true, {T::nao_instalado, false, std::nullopt}},
      {ErroSonda{ErroSonda::Tipo::deslogada, std::nullopt}, true, {T::deslogada, false, std::nullopt}},
      {ErroSonda{ErroSonda::Tipo::falhou, std::nullopt}, true, {T::falhou, true, std::nullopt}},
      {ErroSonda{ErroSonda::Tipo::sem_resposta, std::nullopt}, true, {T::falhou, false, std::nullopt}},
      {ErroSonda{ErroSonda::Tipo::pasta_nao_confiavel, std::nullopt},
       false,
       {T::pasta_nao_confiavel, false, std::nullopt}},
  };
  for (const auto& c : cases) {
    EstadoProvedor e{AgentKind::antigravity, {}, c.resultado, kAgora, false};
    if (c.com_janela) e.janelas.push_back({"semanal:gemini", "Gemini (7 dias)", 10, std::nullopt, 10080});
    const LimiteProvedor l = montar_estado_provedor(e, {}, kAgora);
    EXPECT_EQ(l.estado, c.esperado);
    // The tightest value follows the windows, not the status, so a failed reading still shows its
    // last known limits.
    EXPECT_EQ(l.restante_pct_apertado.has_value(), c.com_janela);
  }
}

}  // namespace
}  // namespace morvik::usage
