#include "core/agents/models.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/agents/model_parsers.hpp"
#include "core/base/json.hpp"

namespace morvik::agents {
namespace {

using Models = std::vector<ModeloConhecido>;

TEST(KnownModels, HoldTheBuiltInRowsOfEachKindInOrder) {
  EXPECT_EQ(known_models(AgentKind::claude),
            (Models{{"opus", "Opus"}, {"sonnet", "Sonnet"}, {"haiku", "Haiku"}, {"fable", "Fable"}}));
  const Models codex = known_models(AgentKind::codex);
  ASSERT_EQ(codex.size(), 7u);
  EXPECT_EQ(codex.front(), (ModeloConhecido{"gpt-6-sol", "GPT-6-Sol"}));
  EXPECT_EQ(codex.back(), (ModeloConhecido{"gpt-5.5", "GPT-5.5"}));
  const Models agy = known_models(AgentKind::antigravity);
  ASSERT_EQ(agy.size(), 14u);
  EXPECT_EQ(agy.front(), (ModeloConhecido{"gemini-3.8-flash-high", "Gemini 3.8 Flash (High)"}));
  EXPECT_EQ(agy[11], (ModeloConhecido{"claude-sonnet-4-6", "Claude Sonnet 4.6 (Thinking)"}));
  EXPECT_EQ(agy.back(), (ModeloConhecido{"gpt-oss-120b-medium", "GPT-OSS 120B (Medium)"}));
  EXPECT_EQ(known_models(AgentKind::opencode), (Models{{"opencode/big-pickle", "Big Pickle"}}));
}

TEST(ModeloConhecido, JsonFormIsIdThenRotulo) {
  EXPECT_EQ(json::to_text(ModeloConhecido{"a/b", "B"}), R"({"id":"a/b","rotulo":"B"})");
}

TEST(LiveCatalogue, PrefersTheLiveListAndIgnoresEmptyOnes) {
  LiveCatalogue catalogue;
  EXPECT_EQ(catalogue.live_models_for(AgentKind::codex), std::nullopt);
  EXPECT_EQ(catalogue.models_for(AgentKind::codex), known_models(AgentKind::codex));

  const Models first{{"gpt-x", "GPT X"}};
  catalogue.set_live_models(AgentKind::codex, first);
  catalogue.set_live_models(AgentKind::codex, {});
  EXPECT_EQ(catalogue.live_models_for(AgentKind::codex), first);

  const Models second{{"gpt-y", "GPT Y"}, {"gpt-z", "GPT Z"}};
  catalogue.set_live_models(AgentKind::codex, second);
  EXPECT_EQ(catalogue.models_for(AgentKind::codex), second);
  EXPECT_EQ(catalogue.models_for(AgentKind::claude), known_models(AgentKind::claude));
}

TEST(LiveCatalogue, ReadersSeeWholeListsWhileTheWriterReplacesThem) {
  LiveCatalogue catalogue;
  const Models one{{"a", "A"}};
  const Models two{{"b", "B"}, {"c", "C"}};
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) catalogue.set_live_models(AgentKind::opencode, i % 2 ? one : two);
    done = true;
  });
  while (!done) {
    const Models seen = catalogue.models_for(AgentKind::opencode);
    ASSERT_TRUE(seen == one || seen == two || seen == known_models(AgentKind::opencode));
  }
  writer.join();
}

TEST(ParseOpencodeModels, KeepsProviderSlashModelLines) {
  EXPECT_EQ(parse_opencode_models("Available models:\n  openai/gpt-x  \r\n/gpt-x\nopenai/\nopenai/gpt x\n"
                                  "anthropic/claude-x\nopencode/a/b"),
            (Models{{"openai/gpt-x", "gpt-x"}, {"anthropic/claude-x", "claude-x"}, {"opencode/a/b", "a/b"}}));
  EXPECT_EQ(parse_opencode_models("a/b\u00a0c\n"), Models{});  // no-break space counts as white space
  EXPECT_EQ(parse_opencode_models(""), Models{});
}

TEST(ParseCodexModels, KeepsListedModels) {
  const char* output = R"({"models":[
      {"slug":"gpt-6-sol","display_name":"GPT-6 Sol","visibility":"list"},
      {"slug":"gpt-hidden","display_name":"Hidden","visibility":"hide"},
      {"slug":"gpt-none"},
      {"slug":"gpt-bare","visibility":"list"},
      {"slug":"gpt-odd","display_name":7,"visibility":"list"},
      {"slug":3,"visibility":"list"},
      "not an object",
      {"slug":"gpt-upper","visibility":"List"}
    ]}
  )";
  EXPECT_EQ(parse_codex_models(output),
            (Models{{"gpt-6-sol", "GPT-6 Sol"}, {"gpt-bare", "gpt-bare"}, {"gpt-odd", "gpt-odd"}}));
  for (const char* bad :
       {"", "not json", R"({"other":[]})", R"({"models":{}})", R"([1,2])", R"({"models":[]} trailing)"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(parse_codex_models(bad), Models{});
  }
}

TEST(ParseAntigravityModels, SplitsAtTheFirstTab) {
  EXPECT_EQ(parse_antigravity_models("gemini-x\tGemini X\r\nno tab here\ngemini y\tSpace In Id\n"
                                     "  padded \t  Label\t2 \n\t\nbare-id\t"),
            (Models{{"gemini-x", "Gemini X"}, {"padded", "Label\t2"}, {"bare-id", ""}}));
}

TEST(ParseClaudeModelMenu, ReadsNumberedFamilyAndVersionLines) {
  const std::string menu =
      "Select model\n"
      "  ❯ 1. Opus 4.5 ✔  Most capable for complex work\n"
      "    2. Default (recommended)  Sonnet for everyday tasks\n"
      "   ↑3. Sonnet 4.6   Fast\n"
      "    3. Haiku 4.5\n"
      "    10. Fable 5\n"
      "  ↓ 4. Haiku 3.5\n"
      "    -5. Opus 9\n"
      "    4294967296. Opus 8\n"
      "    +007. Sonnet 4\n"
      "    4294967295. Opus 2.1.0\n"
      "    8.Sonnet 1\n";
  EXPECT_EQ(parse_claude_model_menu(menu), (Models{
                                               {"claude-opus-4-5", "Opus 4.5"},
                                               {"claude-sonnet-4-6", "Sonnet 4.6"},
                                               {"claude-haiku-3-5", "Haiku 3.5"},
                                               {"claude-sonnet-4", "Sonnet 4"},
                                               {"claude-fable-5", "Fable 5"},
                                               {"claude-opus-2-1-0", "Opus 2.1.0"},
                                           }));
}

TEST(ParseClaudeModelMenu, OrdersByNumber) {
  EXPECT_EQ(parse_claude_model_menu("10. Opus 4\n2. Sonnet 4\n"),
            (Models{{"claude-sonnet-4", "Sonnet 4"}, {"claude-opus-4", "Opus 4"}}));
}

TEST(ClaudeModelId, NeedsAFamilyAndAVersion) {
  const struct {
    const char* label;
    std::optional<std::string> id;
  } cases[] = {
      {"Opus 4.5", "claude-opus-4-5"},
      {"SONNET 4", "claude-sonnet-4"},
      {"✔Haiku 4.5✔", "claude-haiku-4-5"},
      {"  Opus   4.1  ", "claude-opus-4-1"},
      {"Default (recommended)", std::nullopt},
      {"Opus", std::nullopt},
      {"Opus 4.5 new", std::nullopt},
      {"Opus4 4.5", std::nullopt},
      {"Opus 4-5", std::nullopt},
      {"Ópus 4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(claude_model_id(c.label), c.id);
  }
}

}  // namespace
}  // namespace morvik::agents
