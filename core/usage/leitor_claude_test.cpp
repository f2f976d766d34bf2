/*
 * Checks the Claude log reader, then the time parser, folder paths and file name tests that the
 * usage readers rely on. The reader tests build log lines as JSON text, pass them through
 * ler_tokens_claude and look at the rows that come back. The largest one states no rows of its
 * own: it compares the reader with test::registros_pelo_documento, which serves as the reference
 * for a long list of line shapes. The others state their expected values directly. The path test
 * changes HOME and USERPROFILE in the process environment.
 */
#include "core/usage/leitor_claude.hpp"

#include <gtest/gtest.h>

#include "core/usage/fontes.hpp"
#include "core/usage/leitor_inteiro_fixture.hpp"
#include "core/usage/rfc3339.hpp"
#include "tests/support/env.hpp"

namespace morvik::usage {
namespace {

// Builds one assistant line without its line feed. The id and usage arguments are raw JSON, so a
// caller can pass a number, null or a quoted text. The content holds an escaped {"id":1} inside a
// string, which must not be taken for the message's id.
std::string line(std::string_view id_json, std::string_view usage_json, std::string_view timestamp = "") {
  std::string out = R"({"type":"assistant","cwd":"C:\\p","message":{"id":)" + std::string(id_json) +
                    R"(,"model":"m","content":[{"type":"text","text":"hi {\"id\":1}"}])";
  // An empty argument leaves the member out altogether, which differs from passing "null": a null
  // usage still exists.
  if (!usage_json.empty()) out += R"(,"usage":)" + std::string(usage_json);
  out += "}";
  // The brace added just before closes the message, so the timestamp lands beside it, at the level
  // where the reader looks for it.
  if (!timestamp.empty()) out += R"(,"timestamp":")" + std::string(timestamp) + "\"";
  return out + "}";
}

// Covers the whole path from line to row, with cwd and timestamp taken from the line and the id,
// model and counts from its message.
TEST(LerTokensClaude, FillsARecordFromTheMessageAndTheLine) {
  const auto rows = ler_tokens_claude(
      line(R"("msg_1")", R"({"input_tokens":10,"output_tokens":5})", "1970-01-01T01:00:00.678+01:00") + "\n");
  ASSERT_EQ(rows.size(), 1u);
  // 01:00:00.678 at +01:00 is 00:00:00.678 UTC, hence 678. The JSON text C:\\p is unescaped to a
  // single backslash, and the two cache counts the usage does not give read as 0.
  const store::UsoTokenRow expected{"claude:msg_1", "claude", "claude", "m", "C:\\p", 678, 10, 5, 0, 0, std::nullopt};
  EXPECT_EQ(rows[0], expected);
}

TEST(LerTokensClaude, SkipsLinesWithoutATextIdOrUsage) {
  // Five lines that must give nothing come before the one that counts, so the test also shows that
  // a bad line does not stop the reading of those after it.
  const std::string text = line("7", R"({"input_tokens":1})") + "\n" +     // id is a number
                           line(R"("a")", "") + "\n" +                     // no usage
                           "   \t\n" +                                     // blank
                           "{\"message\":{\"id\":\"b\",\"usage\":{}}\n" +  // not JSON (unclosed)
                           "[1,2]\n" +                                     // JSON, not an object
                           line(R"("c")", "null") + "\r\n";                // usage exists as null
  const auto rows = ler_tokens_claude(text);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].chave, "claude:c");
  // A null usage has no members to count, so the row is kept with zeros.
  EXPECT_EQ(rows[0].entrada, 0);
}

// A count that is not an integer within the signed 64-bit range reads as 0, and the row is kept
// all the same.
TEST(LerTokensClaude, ReadsOnlyIntegerTokenCounts) {
  struct Case {
    const char* name;
    const char* input;
    std::int64_t entrada;
  };
  // The limit lies between 9223372036854775807, read exactly, and the next integer, which gives 0
  // instead of wrapping or being clamped. 1e2 equals 100 but is written with an exponent, so it
  // gives 0 too. Negative counts pass through unchanged.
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
  // Merging the two messages would find id "a" and give a row. The last message alone has a usage
  // but no id, so there is none.
  EXPECT_TRUE(none.empty());
  const auto rows = ler_tokens_claude(R"({"message":{"id":"a","usage":{"output_tokens":1,"output_tokens":4}}})"
                                      "\n");
  ASSERT_EQ(rows.size(), 1u);
  // The repeated count is replaced and not summed: 4, where a sum would give 5.
  EXPECT_EQ(rows[0].saida, 4);
}

TEST(LerTokensClaude, RefusesLinesNestedBeyondTheLimit) {
  // 130 arrays inside the line's object. They sit in a member the reader does not use, yet the
  // line is still refused.
  const std::string deep = std::string(130, '[') + std::string(130, ']');
  const auto rows =
      ler_tokens_claude(R"({"x":)" + deep + R"(,"message":{"id":"a","usage":{}}})" + "\n" +
                        R"({"x":"\n","message":{"id":"b","usage":{}}})" + "\n" +
                        R"({"message":{"id":"\x","usage":{}}})" + "\n");  // broken escape in a used member
  // The second line shows that a valid escape in an unused member does no harm, so what rules out
  // the third is its invalid \x in the id.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].chave, "claude:b");
}

// The reader does not merge repeats. Both rows carry claude:dup, so code that adds up rows has to
// treat equal keys as one message.
TEST(LerTokensClaude, SameMessageTwiceGivesTwoRecordsWithOneKey) {
  const std::string l = line(R"("dup")", R"({"output_tokens":2})");
  const auto rows = ler_tokens_claude(l + "\n" + l + "\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].chave, rows[1].chave);
}

// The reader scans most lines for the few members it keeps and leaves the
// rest to the general reader; either way each line must give what the whole
// parsed document gives, whatever its shape.
TEST(LerTokensClaude, GivesTheRecordsOfTheWholeDocumentForEveryLineShape) {
  // A bare member without braces around it, so that it can be joined with others inside a message.
  // Its four counts differ from one another, so a mix-up between two of them would show.
  const std::string usage =
      R"("usage":{"input_tokens":10,"cache_creation_input_tokens":12,"cache_read_input_tokens":3400,"output_tokens":5})";
  // Wraps a message in a full line. The message is raw JSON and may be something other than an
  // object; the second argument replaces the cwd and timestamp members.
  const auto turn = [](std::string_view message,
                       std::string_view around = R"("cwd":"/w/p","timestamp":"2025-06-01T10:00:00.123Z")") {
    return R"({"parentUuid":"p1",)" + std::string(around) + R"(,"type":"assistant","message":)" + std::string(message) +
           "}";
  };
  // Adds the given members after a valid id and model, so a case built with it varies just the
  // content or the usage.
  const auto message = [](std::string_view members) {
    return R"({"id":"msg_01","type":"message","role":"assistant","model":"claude-sonnet-4",)" + std::string(members) +
           "}";
  };
  // Serves three times: as the ordinary line, as the base of the cases with text after the closing
  // brace, and as the line cut at each position below.
  const std::string full = turn(message(R"("content":[{"type":"text","text":"hi"}],)" + usage));
  // The shapes go from members in another order, through escapes in values and in member names, to
  // the same names at the wrong depth, repeated members, values of the wrong type and numbers at
  // the 64-bit limits. Blank lines, other kinds of JSON, broken JSON and deep nesting follow. Add
  // a new shape here when the scanner learns to accept one: the expected rows come from the
  // reference.
  std::vector<std::string> lines = {
      full,
      R"({"message":{"usage":{"output_tokens":5,"input_tokens":10},"model":"m","id":"x"},"timestamp":"2025-01-01T00:00:00Z","cwd":"/c"})",
      R"({"timestamp":"2025-01-01T00:00:00Z","message":{"id":"y","usage":{"cache_read_input_tokens":1}},"cwd":"/d"})",
      turn(message(R"("content":[{"type":"text","text":"a \"q\" \\ \n \u00e9 \ud83d\ude00 {\"id\":1}"}],)" + usage)),
      turn(message(R"("content":"olá, ação ✓",)" + usage)),
      turn(message(usage), R"("cwd":"C:\\p\u00e9","timestamp":"2025-06-01T10:00:00\u002e5Z")"),
      turn(R"({"id":"m\u0041\n","model":"a\"b","usage":{}})"),
      turn(R"({"\u0069d":"x","usage":{}})"),
      turn(R"({"id":"x","\u0075sage":{"input_tokens":1}})"),
      turn(message(
          R"("content":[{"message":{"id":"inner","usage":{"input_tokens":99}}}],"usage":{"input_tokens":1,"server_tool_use":{"input_tokens":7},"output_tokens":2})")),
      R"({"id":"root","usage":{"input_tokens":3},"cwd":"/r","data":{"message":{"id":"deep","usage":{}}},"message":{"id":"m","usage":{"input_tokens":4}}})",
      R"({"cwd":{"cwd":"/n"},"timestamp":["2025-01-01T00:00:00Z"],"message":{"id":"n","model":{"model":"x"},"usage":{"usage":{"input_tokens":5}}}})",
      turn(R"({"id":"a","id":"b","usage":{"input_tokens":1}})"),
      turn(R"({"id":"a","usage":{"output_tokens":1,"output_tokens":4}})"),
      turn(message(usage)) + R"(,"message":{"id":"b"})",
      R"({"cwd":"/a","cwd":"/b","message":{"id":"c","usage":{}}})",
      turn(message(R"("usage":null)")),
      turn(message(R"("usage":[1,2])")),
      turn(message(R"("content":[])")),
      turn(R"({"id":7,"usage":{}})"),
      turn(R"("text \"quoted\"")"),
      turn(
          R"({"id":"x","model":{"a":[1,{"b":2}]},"usage":{"input_tokens":-3,"output_tokens":12.5,"cache_read_input_tokens":"12","cache_creation_input_tokens":1e2}})",
          R"("cwd":true,"timestamp":false)"),
      turn(
          R"({"id":"x","usage":{"input_tokens":9223372036854775808,"output_tokens":9223372036854775807,"cache_read_input_tokens":-9223372036854775808,"cache_creation_input_tokens":0.0}})"),
      R"({"type":"user","cwd":"/c","timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":"pergunta"}})",
      R"({"type":"summary","summary":"s","leafUuid":"u"})",
      " { \"message\" : { \"id\" : \"x\" , \"usage\" : { \"input_tokens\" : 3 } } , \"cwd\" : [ ] }\t",
      "",
      "   \t",
      full + "x",
      full + full,
      "[1,2]",
      R"("just a string")",
      turn(message(std::string(R"("content":"a)") + '\x01' + R"(",)" + usage)),
      turn(message(R"("content":"\x",)" + usage)),
      turn(R"({"id":"\ud800","usage":{}})"),
      turn(R"({"id":"x","usage":{"input_tokens":012}})"),
      turn(R"({"id":"x","usage":{"input_tokens":-}})"),
      turn(R"({"id":"x","model":nul,"usage":{}})"),
      R"({"message":{"id":"x" "usage":{}}})",
      R"({"message":{"id":"x","usage":{},}})",
      turn(message(std::string(R"("content":)") + std::string(70, '[') + std::string(70, ']') + "," + usage)),
      turn(message(std::string(R"("content":)") + std::string(130, '[') + std::string(130, ']') + "," + usage)),
  };
  // A line cut anywhere, as when the agent is still writing it.
  for (std::size_t cut = 1; cut < full.size(); ++cut) lines.push_back(full.substr(0, cut));
  // Each cut line lacks at least its outermost closing brace, so it is not valid JSON and can give
  // no row.
  std::string text;
  // The line's length picks its ending, so line feeds with and without a carriage return are mixed
  // in one text.
  for (const std::string& line : lines) text += line + (line.size() % 2 == 0 ? "\n" : "\r\n");

  const auto read = ler_tokens_claude(text);
  const auto expected = test::registros_pelo_documento(text);
  // Equal but empty results would pass the comparison, so this makes sure the reference really
  // yields rows.
  EXPECT_GT(expected.size(), 20u);
  // Must stop the test on failure, because the loop below indexes both vectors with one counter.
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(expected[i].chave);
    EXPECT_EQ(read[i], expected[i]);
  }
  // Every line read alone gives its own record, or none.
  for (const std::string& line : lines) {
    // Read alone, a line starts with fresh PickedMembers. A failure here points to the line's own
    // shape, while one in the joined text alone points to members left over from an earlier line.
    SCOPED_TRACE(line);
    EXPECT_EQ(ler_tokens_claude(line + "\n"), test::registros_pelo_documento(line + "\n"));
  }
}

TEST(MsDeRfc3339, ConvertsToUtcMilliseconds) {
  struct Case {
    const char* text;
    std::int64_t ms;
  };
  // Digits past the millisecond are cut off, so .6789 gives 678. The leap second 23:59:60 counts
  // as the first second of the next day. Lower-case t and z and a space between date and time are
  // accepted. Text that does not parse gives 0: a day the month lacks, hour 24, an offset of 24
  // hours, no offset, a trailing space, or a point without digits.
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
    // 0 is also the true value of the epoch itself, so a caller cannot tell that instant from a
    // text that failed to parse.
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
  // Both variables go, so neither can supply a home folder. The second call must then give other
  // paths, which means that the environment is read on each call and not remembered from the
  // first.
  env.unset("HOME");
  env.unset("USERPROFILE");
  f = caminhos_dados_agentes();
  EXPECT_EQ(f.claude.native(), ".claude/projects");
  EXPECT_EQ(f.codex.native(), ".codex/sessions");
  EXPECT_EQ(f.opencode.native(), ".local/share/opencode/opencode.db");
}

// The suffix is compared with case, and for Claude a name that is nothing but the suffix will do.
// For Codex the name must also begin with "rollout-", hyphen included, so rollout.jsonl fails and
// so does a name with the prefix further in.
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
