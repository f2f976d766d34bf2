/*
 * Checks the menu and tooltip texts against whole expected lists, in both languages. Small
 * builders make providers and windows, and `linhas` flattens a menu to strings, so order,
 * separators and action ids are compared in one go. The time is a constant and a guard sets the
 * language in each menu test, so the results depend on neither the clock nor the other tests.
 */
#include "desktop/bandeja/menu_bandeja.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/language.hpp"

namespace morvik::bandeja {
namespace {

using janela::TrayMenuItem;
using Tipo = usage::EstadoMedidor::Tipo;

constexpr std::int64_t kAgora = 1'800'000'000;

usage::LimiteProvedor provedor(std::string nome, Tipo tipo, std::vector<usage::JanelaUso> janelas = {}) {
  usage::LimiteProvedor p;
  p.provedor = "claude";
  p.nome = std::move(nome);
  p.estado.tipo = tipo;
  p.janelas = std::move(janelas);
  return p;
}

usage::JanelaUso janela(std::string rotulo, double usado, std::optional<std::string> renova = std::nullopt) {
  usage::JanelaUso j;
  j.rotulo = std::move(rotulo);
  j.usado_pct = usado;
  // Kept in agreement with the used share, so a window never contradicts itself.
  j.restante_pct = 100 - usado;
  j.renova_em = std::move(renova);
  return j;
}

// The menu as text: information lines by their text, "—" for a separator,
// actions as "[id] text".
std::vector<std::string> linhas(const std::vector<TrayMenuItem>& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu) {
    switch (item.kind) {
      case TrayMenuItem::Kind::info: out.push_back(item.text); break;
      case TrayMenuItem::Kind::separator: out.push_back("—"); break;
      case TrayMenuItem::Kind::action: out.push_back("[" + item.id + "] " + item.text); break;
    }
  }
  return out;
}

// Begins with the separator that follows the reading line, so the expected lists end with that
// line.
const std::vector<std::string> kAcoesPt = {
    "—", "[bandeja-atualizar] Atualizar", "[bandeja-abrir] Abrir Morvik", "[bandeja-preferencias] Preferências…",
    "—", "[bandeja-sair] Sair do Morvik"};

std::vector<std::string> com_acoes(std::vector<std::string> antes) {
  antes.insert(antes.end(), kAcoesPt.begin(), kAcoesPt.end());
  return antes;
}

TEST(TrayMenu, ListsEachMeasuredProviderThenTheReadingAgeAndTheActions) {
  morvik::test::LanguageGuard pt(false);
  // 42.9 must show as 42%: window lines drop the fraction.
  auto claude = provedor("Claude Code", Tipo::ok, {janela("5 h", 42.9, "3h20m"), janela("Semana", 10)});
  claude.plano = "Pro";
  // With this flag the line speaks of the renewal and not of a time, and `ritmo` adds a line of
  // its own below it.
  claude.janelas[1].sem_uso_desde_renovacao = true;
  claude.janelas[1].ritmo = "no ritmo: 30% na renovação";
  claude.lido_em = kAgora - 120;
  auto codex = provedor("Codex", Tipo::deslogada, {janela("5 h", 7)});
  codex.desatualizada = true;
  // Older than the other reading, so the menu gives the age of the newest: 120 seconds, "2 min".
  codex.lido_em = kAgora - 600;
  auto antigravity = provedor("Antigravity", Tipo::falhou);
  // Has no meter, so it must leave no trace, not even a separator.
  auto opencode = provedor("OpenCode", Tipo::sem_medidor);

  const auto menu = tray_usage_menu({claude, codex, antigravity, opencode}, kAgora);
  EXPECT_EQ(linhas(menu),
            com_acoes({"Claude Code · Pro", "5 h: 42% · renova em 3h20m", "Semana: 10% · renovou · sem uso desde então",
                       "no ritmo: 30% na renovação", "—", "Codex", "Entre no Codex para ver o uso",
                       "5 h: 7% · desatualizada", "—", "Antigravity",
                       "O Antigravity não respondeu ao /usage; tento de novo em instantes", "—", "lido há 2 min"}));
  // Information lines are disabled entries named by their place in the whole list.
  EXPECT_EQ(menu[0].id, "texto-0");
  // Header, two windows and a pace line take 0 to 3 and the separator 4, so the second provider
  // starts at 5.
  EXPECT_EQ(menu[5].id, "texto-5");
  EXPECT_EQ(menu[5].text, "Codex");
}

TEST(TrayMenu, StatusLinesFollowTheProvidersState) {
  morvik::test::LanguageGuard pt(false);
  auto desconhecida = provedor("Claude Code", Tipo::falhou, {janela("5 h", 1)});
  // Here the status line appears although a window is present, unlike the last case below, where
  // an ordinary failure leaves the window to speak for itself.
  desconhecida.estado.tela_desconhecida = true;
  struct Case {
    usage::LimiteProvedor p;
    std::vector<std::string> esperado;
  } const cases[] = {
      {provedor("Claude Code", Tipo::ok), {"Claude Code", "sem uso recente", "—"}},
      {provedor("Codex", Tipo::nao_instalado), {"Codex", "Codex não encontrado", "—"}},
      {provedor("Claude Code", Tipo::pasta_nao_confiavel),
       {"Claude Code", "Confirme a pasta do medidor no Claude Code uma vez", "—"}},
      {desconhecida, {"Claude Code", "Não consegui ler o /usage", "5 h: 1%", "—"}},
      {provedor("Codex", Tipo::falhou, {janela("5 h", 3)}), {"Codex", "5 h: 3%", "—"}},
  };
  for (const auto& c : cases) {
    auto esperado = c.esperado;
    // No case sets `lido_em`, so each menu ends without a reading age.
    esperado.push_back("sem leitura");
    EXPECT_EQ(linhas(tray_usage_menu({c.p}, kAgora)), com_acoes(esperado)) << c.p.nome;
  }
}

TEST(TrayMenu, WithNoProviderShownOnlyTheReadingLineAndTheActionsRemain) {
  morvik::test::LanguageGuard en(true);
  auto opencode = provedor("OpenCode", Tipo::sem_medidor);
  // A reading is given on purpose: it must not count, and the line still says "no reading".
  opencode.lido_em = kAgora;
  EXPECT_EQ(linhas(tray_usage_menu({opencode}, kAgora)),
            (std::vector<std::string>{"no reading", "—", "[bandeja-atualizar] Refresh", "[bandeja-abrir] Open Morvik",
                                      "[bandeja-preferencias] Settings…", "—", "[bandeja-sair] Quit Morvik"}));
}

TEST(TrayMenu, EnglishLinesAndAReadingFromTheFutureCountAsNow) {
  morvik::test::LanguageGuard en(true);
  auto claude = provedor("Claude Code", Tipo::ok, {janela("5 h", 12, "3h20m")});
  claude.plano = "Pro";
  claude.desatualizada = true;
  // 50 seconds ahead gives a difference of -50, which is raised to 0 and shown as "0m".
  claude.lido_em = kAgora + 50;
  const auto l = linhas(tray_usage_menu({claude}, kAgora));
  EXPECT_EQ(l[0], "Claude Code · Pro");
  EXPECT_EQ(l[1], "5 h: 12% · resets in 3h20m · outdated");
  // Index 2 is the separator after the provider.
  EXPECT_EQ(l[3], "read 0m ago");
}

TEST(TrayTooltip, GivesEachProvidersHighestUseRoundedAndCutsLongText) {
  auto claude = provedor("Claude Code", Tipo::ok);
  claude.restante_pct_apertado = 57.1;
  auto codex = provedor("Codex", Tipo::ok);
  // Not a number still takes its place in the tooltip, as 0%, while a provider with no value at
  // all is left out.
  codex.restante_pct_apertado = std::numeric_limits<double>::quiet_NaN();
  auto opencode = provedor("OpenCode", Tipo::sem_medidor);
  EXPECT_EQ(texto_dica_bandeja({claude, codex, opencode}), "Morvik · Claude Code 43% · Codex 0%");
  EXPECT_EQ(texto_dica_bandeja({}), "Morvik");

  // "Morvik · " is 9 characters, " 0%" 3 more: a name of n gives 12 + n.
  const auto dica_com_nome = [](std::size_t n) {
    // The last letter takes two bytes in UTF-8 but is one character, so a cut that counted bytes
    // would fall in the wrong place.
    auto p = provedor(std::string(n - 1, 'x') + "é", Tipo::ok);
    p.restante_pct_apertado = 100;
    return texto_dica_bandeja({p});
  };
  // 12 + 115 is 127, the longest text that is left whole.
  const auto exata = dica_com_nome(115);
  EXPECT_EQ(exata, "Morvik · " + std::string(114, 'x') + "é 0%");
  // 12 + 116 is 128, one too many. The first 126 are the 9 of the prefix, the name's 116 and the
  // space, and the ellipsis makes 127.
  const auto longa = dica_com_nome(116);
  EXPECT_EQ(longa, "Morvik · " + std::string(115, 'x') + "é …");
}

}  // namespace
}  // namespace morvik::bandeja
