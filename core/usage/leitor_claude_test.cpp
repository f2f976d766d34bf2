#include "core/usage/leitor_claude.hpp"

#include <gtest/gtest.h>

#include "core/usage/fontes.hpp"
#include "core/usage/rfc3339.hpp"
#include "tests/support/env.hpp"

namespace morvik::usage {
namespace {

std::string line(std::string_view id_json, std::string_view usage_json, std::string_view timestamp = "") {
  std::string out = R"({"type":"assistant","cwd":"C:\\p","message":{"id":)" + std::string(id_json) +
                    R"(,"model":"m","content":[{"type":"text","text":"hi {\"id\":1}"}])";
  if (!usage_json.empty()) out += R"(,"usage":)" + std::string(usage_json);
  out += "}";
  if (!timestamp.empty()) out += R"(,"timestamp":")" + std::string(timestamp) + "\"";
  return out + "}";
}

TEST(LerTokensClaude, FillsARecordFromTheMessageAndTheLine) {
  const auto rows = ler_tokens_claude(
      line(R"("msg_1")", R"({"input_tokens":10,"output_tokens":5})", "1970-01-01T01:00:00.678+01:00") + "\n");
  ASSERT_EQ(rows.size(), 1u);
  const store::UsoTokenRow expected{"claude:msg_1", "claude", "claude", "m", "C:\\p", 678, 10, 5, 0, 0, std::nullopt};
  EXPECT_EQ(rows[0], expected);
}

TEST(LerTokensClaude, SkipsLinesWithoutATextIdOrUsage) {
  const std::string text = line("7", R"({"input_tokens":1})") + "\n" +     // id is a number
                           line(R"("a")", "") + "\n" +                     // no usage
                           "   \t\n" +                                     // blank
                           "{\"message\":{\"id\":\"b\",\"usage\":{}}\n" +  // not JSON (unclosed)
                           "[1,2]\n" +                                     // JSON, not an object
                           line(R"("c")", "null") + "\r\n";                // usage exists as null
  const auto rows = ler_tokens_claude(text);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].chave, "claude:c");
  EXPECT_EQ(rows[0].entrada, 0);
}

TEST(LerTokensClaude, ReadsOnlyIntegerTokenCounts) {
  struct Case {
    const char* name;
    const char* input;
    std::int64_t entrada;
  };
  const Case cases[] = {
      {"fraction", "12.5", 0},
      {"text", R"("12")", 0},
      {"negative", "-3", -3},
      {"above the signed range", "9223372036854775808", 0},
      {"largest", "9223372036854775807", 9223372036854775807},
      {"exponent", "1e2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = ler_tokens_claude(line(R"("x")", std::string(R"({"input_tokens":)") + c.input + "}") + "\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entrada, c.entrada);
  }
}

TEST(LerTokensClaude, RepeatedMembersCountWithTheirLastValue) {
  // The second "message" replaces the first whole, id included.
  const auto none = ler_tokens_claude(R"({"message":{"id":"a","usage":{}},"message":{"usage":{}}})"
                                      "\n");
  EXPECT_TRUE(none.empty());
  const auto rows = ler_tokens_claude(R"({"message":{"id":"a","usage":{"output_tokens":1,"output_tokens":4}}})"
                                      "\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].saida, 4);
}

TEST(LerTokensClaude, RefusesLinesNestedBeyondTheLimit) {
  const std::string deep = std::string(130, '[') + std::string(130, ']');
  const auto rows =
      ler_tokens_claude(R"({"x":)" + deep + R"(,"message":{"id":"a","usage":{}}})" + "\n" +
                        R"({"x":"\n","message":{"id":"b","usage":{}}})" + "\n" +
                        R"({"message":{"id":"\x","usage":{}}})" + "\n");  // broken escape in a used member
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].chave, "claude:b");
}

TEST(LerTokensClaude, SameMessageTwiceGivesTwoRecordsWithOneKey) {
  const std::string l = line(R"("dup")", R"({"output_tokens":2})");
  const auto rows = ler_tokens_claude(l + "\n" + l + "\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].chave, rows[1].chave);
}

TEST(MsDeRfc3339, ConvertsToUtcMilliseconds) {
  struct Case {
    const char* text;
    std::int64_t ms;
  };
  const Case cases[] = {
      {"1970-01-01T01:00:00.678+01:00", 678},
      {"1969-12-31T21:00:00.678-03:00", 678},
      {"1970-01-01T00:00:00.678Z", 678},
      {"1970-01-01t00:00:00.6789z", 678},
      {"1970-01-01 00:00:01Z", 1000},
      {"1969-12-31T23:59:59.5Z", -500},
      {"2016-12-31T23:59:60Z", 1483228800000},
      {"2024-02-29T12:00:00+00:00", 1709208000000},
      {"2023-02-29T12:00:00Z", 0},
      {"2024-01-01T24:00:00Z", 0},
      {"2024-01-01T00:00:00+24:00", 0},
      {"2024-01-01T00:00:00", 0},
      {"2024-01-01T00:00:00Z ", 0},
      {"2024-01-01T00:00:00.Z", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ms_de_rfc3339(c.text), c.ms);
  }
}

TEST(FontesUso, SitUnderHomeOrStayRelative) {
  test::EnvGuard env;
  env.set("HOME", "/home/ana");
  FontesUso f = caminhos_dados_agentes();
  EXPECT_EQ(f.claude.native(), "/home/ana/.claude/projects");
  EXPECT_EQ(f.codex.native(), "/home/ana/.codex/sessions");
  EXPECT_EQ(f.opencode.native(), "/home/ana/.local/share/opencode/opencode.db");
  env.unset("HOME");
  env.unset("USERPROFILE");
  f = caminhos_dados_agentes();
  EXPECT_EQ(f.claude.native(), ".claude/projects");
  EXPECT_EQ(f.codex.native(), ".codex/sessions");
  EXPECT_EQ(f.opencode.native(), ".local/share/opencode/opencode.db");
}

TEST(FontesUso, LogNameTests) {
  EXPECT_TRUE(e_log_claude("abc.jsonl"));
  EXPECT_TRUE(e_log_claude(".jsonl"));
  EXPECT_FALSE(e_log_claude("abc.JSONL"));
  EXPECT_FALSE(e_log_claude("abc.json"));
  EXPECT_TRUE(e_log_codex("rollout-2025.jsonl"));
  EXPECT_FALSE(e_log_codex("rollout.jsonl"));
  EXPECT_FALSE(e_log_codex("x-rollout-1.jsonl"));
  EXPECT_FALSE(e_log_codex("rollout-1.json"));
}

}  // namespace
}  // namespace morvik::usage
