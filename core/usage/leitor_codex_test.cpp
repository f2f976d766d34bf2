#include "core/usage/leitor_codex.hpp"

#include <gtest/gtest.h>

namespace morvik::usage {
namespace {

std::string token_count(std::string_view last, std::string_view total = "") {
  std::string info = R"({"last_token_usage":)" + std::string(last);
  if (!total.empty()) info += R"(,"total_token_usage":)" + std::string(total);
  return R"({"timestamp":"2025-01-01T00:00:00Z","type":"event_msg","payload":{"type":"token_count","info":)" + info +
         "}}}\n";
}

TEST(LerTokensCodex, TakesFolderAndModelFromEarlierLines) {
  const std::string text =
      R"({"type":"session_meta","payload":{"cwd":"A"}})"
      "\n"
      R"({"type":"turn_context","payload":{"cwd":"B","model":"M"}})"
      "\n" +
      token_count(R"({"input_tokens":100,"cached_input_tokens":40,"cache_write_input_tokens":5,"output_tokens":7})");
  ContextoCodex ctx;
  const LeituraCodex read = ler_tokens_codex(text, "/h/rollout-1.jsonl", ctx);
  EXPECT_EQ(read.linhas, 3u);
  ASSERT_EQ(read.registros.size(), 1u);
  const store::UsoTokenRow expected{"/h/rollout-1.jsonl:2", "codex", "codex", "M", "B", 1735689600000, 60, 7, 40, 5,
                                    std::nullopt};
  EXPECT_EQ(read.registros[0], expected);
  EXPECT_EQ(ctx.cwd, "B");
  EXPECT_EQ(ctx.modelo, "M");
}

TEST(LerTokensCodex, SkipsEventsThatRepeatTheLastTotal) {
  const std::string a = R"({"b":2,"a":1})";
  const std::string a_reordered = R"({"a":1, "b":2})";
  const std::string b = R"({"a":2})";
  ContextoCodex ctx;
  const std::string text = token_count("{}", a) + "not json\n" + token_count("{}", a_reordered) + token_count("{}", b) +
                           token_count("{}", a) + token_count("{}") + token_count("{}");
  const LeituraCodex read = ler_tokens_codex(text, "f", ctx);
  std::vector<std::string> keys;
  for (const auto& r : read.registros) keys.push_back(r.chave);
  EXPECT_EQ(keys, (std::vector<std::string>{"f:0", "f:3", "f:4", "f:5", "f:6"}));
  EXPECT_EQ(ctx.ultimo_total, R"({"a":1,"b":2})");

  // The last total survives into the next read.
  ctx.linhas += read.linhas;
  const LeituraCodex next = ler_tokens_codex(token_count("{}", a) + token_count("{}", b), "f", ctx);
  ASSERT_EQ(next.registros.size(), 1u);
  EXPECT_EQ(next.registros[0].chave, "f:8");
}

TEST(LerTokensCodex, CountsEveryLineAndAllowsNegativeInput) {
  ContextoCodex ctx;
  ctx.linhas = 5;
  const std::string text = "\n   \n" + token_count(R"({"input_tokens":10,"cached_input_tokens":25})") +
                           R"({"type":"event_msg","payload":{"type":"other"}})" "\n"
                           R"({"type":7})" "\n";
  const LeituraCodex read = ler_tokens_codex(text, "f", ctx);
  EXPECT_EQ(read.linhas, 5u);
  ASSERT_EQ(read.registros.size(), 1u);
  EXPECT_EQ(read.registros[0].chave, "f:7");
  EXPECT_EQ(read.registros[0].entrada, -15);
  EXPECT_EQ(read.registros[0].cwd, "");
  EXPECT_EQ(read.registros[0].modelo, "");
}

TEST(ContextoCodex, StoredFormIsCompactAndReadsBack) {
  const ContextoCodex ctx{5, "C:\\p \"x\"", "gpt", std::string(R"({"a":1})")};
  const std::string text = escrever_contexto_codex(ctx);
  EXPECT_EQ(text, R"({"linhas":5,"cwd":"C:\\p \"x\"","modelo":"gpt","ultimo_total":"{\"a\":1}"})");
  EXPECT_EQ(ler_contexto_codex(text + " \n"), ctx);
  EXPECT_EQ(escrever_contexto_codex(ContextoCodex{}), R"({"linhas":0,"cwd":"","modelo":"","ultimo_total":null})");
  EXPECT_FALSE(ler_contexto_codex(text + "x"));
  EXPECT_FALSE(ler_contexto_codex(R"([5,"a","b",null])"));
  EXPECT_FALSE(ler_contexto_codex(R"({"linhas":-1,"cwd":"","modelo":""})"));
}

}  // namespace
}  // namespace morvik::usage
