/*
 * Runs the quota reader over literal screens at the fixed instant kAgora. The first test compares
 * complete windows from one mixed screen; the second takes one rule per case and looks at the ids
 * and the first reset only.
 */
#include "core/usage/tela_antigravity.hpp"
#include "core/usage/relogio_fixture.hpp"

#include <gtest/gtest.h>

namespace morvik::usage {
namespace {

using test::kAgora;

// The middle group uses "\r\n" line ends, which must not get into names or numbers.
TEST(TelaCotaAntigravity, ReadsOneWeeklyWindowPerGroup) {
  const auto janelas = ler_tela_cota_antigravity(
      "  Usage\n"
      "  CLAUDE AND GPT MODELS\n"
      "  Models within this group share a quota\n"
      "  [██████    ] 62.5%\n"
      "  Refreshes in 2d 5h 30m\n"
      "  GEMINI MODELS\r\n"
      "  Models within this group share a quota\r\n"
      "  [██████████] 120%\r\n"
      "  Refreshes in 45m\r\n"
      "  Quota available\r\n"
      "  IMAGE MODELS\n"
      "  Models within this group\n"
      "  [          ] 0%\n"
      "  Refreshes in soon\n",
      kAgora);
  ASSERT_TRUE(janelas.has_value());
  // 62.5% left gives 37.5 used, and 2d 5h 30m is 192,600 seconds. 120% left gives -20, and the
  // later "Quota available" removes the 45 minutes. "Refreshes in soon" has no parts, so that
  // reset is kAgora itself.
  const std::vector<JanelaLida> esperadas = {
      {"semanal:claude-gpt", "Claude e GPT (7 dias)", 37.5, kAgora + 192'600, 10080},
      {"semanal:gemini", "Gemini (7 dias)", -20, std::nullopt, 10080},
      {"semanal:image-models", "Image Models (7 dias)", 100, kAgora, 10080},
  };
  EXPECT_EQ(*janelas, esperadas);
}

TEST(TelaCotaAntigravity, GroupRules) {
  struct Case {
    const char* name;
    const char* tela;
    std::vector<std::string> ids;
    std::optional<std::int64_t> reinicia_primeira;
  };
  // The disabled group comes first, so a window from the second also shows that the scan goes on.
  // The order of "Quota available" and the refresh line is the reverse of the first test's, and so
  // is the outcome.
  const Case cases[] = {
      {"a disabled group gives no window",
       "GEMINI MODELS\nModels within this group\n] 50%\nDisabled\n"
       "CLAUDE AND GPT MODELS\nModels within this group\n] 10%\n",
       {"semanal:claude-gpt"},
       std::nullopt},
      {"quota available before a refresh line keeps the refresh",
       "GEMINI MODELS\nModels within this group\n] 50%\n"
       "Quota available\nRefreshes in 1h\n",
       {"semanal:gemini"},
       kAgora + 3'600},
      {"a header not followed by the group line is none; digits make no header",
       "GEMINI MODELS\n] 50%\nGPT-5 MODELS\nModels within this group\n] 40%\n",
       {},
       std::nullopt},
      {"refresh line needs the blank after 'in'",
       "GEMINI MODELS\nModels within this group\n] 50%\nRefreshes in",
       {"semanal:gemini"},
       std::nullopt},
      {"a header as the last line starts nothing", "] 50%\nGEMINI MODELS", {}, std::nullopt},
      {"a group without a percentage gives none",
       "GEMINI MODELS\nModels within this group\nRefreshes in 3m\n",
       {},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = ler_tela_cota_antigravity(c.tela, kAgora);
    // An empty id list stands for a failed reading, since the reader does not return an empty list
    // of windows.
    if (c.ids.empty()) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), (ErroSonda{ErroSonda::Tipo::falhou, std::nullopt}));
      continue;
    }
    ASSERT_TRUE(r.has_value());
    std::vector<std::string> ids;
    for (const auto& j : *r) ids.push_back(j.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(r->front().reinicia_em, c.reinicia_primeira);
  }
}

}  // namespace
}  // namespace morvik::usage
