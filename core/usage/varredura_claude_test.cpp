/*
 * Holds the fast line scan to the general JSON reader's results. Each case is a log line, mostly
 * assembled by turn and message, with a flag saying whether the scan must answer. When it does,
 * its members must equal those from pick_members; when it declines, only the refusal is checked.
 * Lines of valid UTF-8 are scanned again with that fact declared, which must change nothing.
 */
#include "core/usage/varredura_claude.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/base/utf8.hpp"

namespace morvik::usage {
namespace {

// A line as Claude Code writes it for an assistant turn, with `message` and
// the members around it given by each case.
std::string turn(std::string_view message,
                 std::string_view around = R"("cwd":"/home/dev/p","timestamp":"2025-06-01T10:00:00.123Z")") {
  // The commas on both sides of `around` are added here, so it must hold at least one member and
  // no outer commas. `message` can be any JSON value, which lets a case pass a plain string.
  return R"({"parentUuid":"p1",)" + std::string(around) + R"(,"type":"assistant","message":)" + std::string(message) +
         "}";
}

// Bare members without outer braces, to be placed inside a message. The four counts differ, so a
// mix-up between members shows.
constexpr std::string_view kUsage =
    R"("usage":{"input_tokens":10,"cache_creation_input_tokens":12,"cache_read_input_tokens":3400,"output_tokens":5})";

// `members` goes last, after a comma, so it must not be empty or end with a comma itself.
std::string message(std::string_view members) {
  return R"({"id":"msg_01","type":"message","role":"assistant","model":"claude-sonnet-4",)" + std::string(members) +
         "}";
}

// Every case is read both ways: when the scan answers, each member must be
// the general reader's; `rapida` says whether the scan must answer at all
// (the shapes the agent writes) or must leave the line to the general reader.
// A line of valid UTF-8 scans the same when the scan is told so.
TEST(VarrerLinhaClaude, GivesTheGeneralReadersMembersOrLeavesTheLineToIt) {
  struct Case {
    const char* name;
    std::string line;
    // False covers two kinds of line: valid JSON the scan leaves alone, such as an id given twice,
    // and text that is not JSON at all.
    bool rapida;
  };
  // Also the base of the cut and trailing-text cases, which shorten or extend it.
  const std::string full = turn(message(R"("content":[{"type":"text","text":"hi"}],)" + std::string(kUsage)));
  // The accepted rows show that values are kept as text, not converted: a count of
  // 9223372036854775808 passes although it exceeds a signed 64-bit integer. Escapes are accepted
  // in strings that are not kept and refused in kept ones. In the depth case the outer object and
  // the message already take two of the scan's 64 levels, so 62 arrays fit and the 63rd of the 70
  // is refused.
  const Case cases[] = {
      {"as written", full, true},
      {"members in another order",
       R"({"message":{"usage":{"output_tokens":5,"input_tokens":10},"model":"m","id":"x"},"timestamp":"t","cwd":"/c"})",
       true},
      {"escapes in strings that are not kept",
       turn(
           message(R"("content":[{"type":"text","text":"a \"q\" \\ \n \u00e9 \ud83d\ude00"}],)" + std::string(kUsage))),
       true},
      {"non-ASCII text", turn(message(R"("content":"olá, ação ✓",)" + std::string(kUsage))), true},
      {"usage objects nested below the kept ones",
       turn(message(
           R"("content":[{"message":{"id":"inner","usage":{"input_tokens":99}}}],"usage":{"input_tokens":1,"server_tool_use":{"input_tokens":7},"output_tokens":2})")),
       true},
      {"white space between tokens",
       " { \"message\" : { \"id\" : \"x\" , \"usage\" : { \"input_tokens\" : 3 } } , \"cwd\" : [ ] }\t", true},
      {"no usage", turn(message(R"("content":[])")), true},
      {"usage not an object", turn(message(R"("usage":null)")), true},
      {"id a number", turn(R"({"id":7,"usage":{}})"), true},
      {"kept members of every kind",
       turn(
           R"({"id":"x","model":{"a":[1,{"b":2}]},"usage":{"input_tokens":-3,"output_tokens":12.5,"cache_read_input_tokens":"12","cache_creation_input_tokens":1e2}})",
           R"("cwd":true,"timestamp":false)"),
       true},
      {"counts above the signed range",
       turn(R"({"id":"x","usage":{"input_tokens":9223372036854775808,"output_tokens":9223372036854775807}})"), true},
      {"message not an object", turn(R"("text \"quoted\"")"), true},
      {"no message", R"({"type":"user","cwd":"/c"})", true},
      {"missing fields", R"({"message":{"id":"x","usage":{}}})", true},
      {"an escape in a kept string", turn(message(kUsage), R"("cwd":"C:\\p","timestamp":"t")"), false},
      {"an escape in the id", turn(R"({"id":"m\u0041","usage":{}})"), false},
      {"a kept name spelled with an escape", turn(R"({"\u0069d":"x","usage":{}})"), false},
      {"a kept member given twice", turn(R"({"id":"a","id":"b","usage":{}})"), false},
      {"message given twice", turn(message(kUsage)) + R"(,"message":{"id":"b"})", false},
      {"cut mid-write", full.substr(0, full.size() / 2), false},
      {"cut inside a string", full.substr(0, full.find("claude-sonnet") + 3), false},
      {"trailing characters", full + "x", false},
      {"two values", full + full, false},
      {"not an object", "[1,2]", false},
      {"a control character in a string",
       turn(message(std::string(R"("content":"a)") + '\x01' + R"(",)" + std::string(kUsage))), false},
      {"a broken escape", turn(message(R"("content":"\x",)" + std::string(kUsage))), false},
      {"a lone surrogate in a kept string", turn(R"({"id":"\ud800","usage":{}})"), false},
      {"invalid UTF-8", turn(message(std::string(R"("content":")") + "\xc3\x28" + R"(",)" + std::string(kUsage))),
       false},
      {"a leading zero", turn(R"({"id":"x","usage":{"input_tokens":012}})"), false},
      {"a number without digits", turn(R"({"id":"x","usage":{"input_tokens":-}})"), false},
      {"a broken literal", turn(R"({"id":"x","model":nul,"usage":{}})"), false},
      {"a missing comma", R"({"message":{"id":"x" "usage":{}}})", false},
      {"a trailing comma", R"({"message":{"id":"x","usage":{},}})", false},
      {"nesting past the scan's depth",
       turn(message(std::string(R"("content":)") + std::string(70, '[') + std::string(70, ']') + "," +
                    std::string(kUsage))),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each line, so no member found in an earlier case can hide a missing one.
    PickedMembers scanned;
    PickedMembers general;
    const bool scan = varrer_linha_claude(c.line, scanned);
    const bool read = pick_members(c.line, caminhos_claude(), general);
    EXPECT_EQ(scan, c.rapida);
    // Utf8::valido is a promise by the caller, so the line with broken bytes is not scanned that
    // way.
    if (is_valid_utf8(c.line)) {
      PickedMembers told;
      EXPECT_EQ(varrer_linha_claude(c.line, told, Utf8::valido), scan);
      // The loop body is skipped when the scan declined, because its output then means nothing.
      for (std::size_t i = 0; scan && i < claude_membros; ++i) EXPECT_EQ(told[i], scanned[i]) << i;
    }
    // A declined line ends here; whether the general reader accepts it is not compared.
    if (!scan) continue;
    // The scan may accept only what the general reader accepts too, and without its result there
    // is nothing to compare.
    ASSERT_TRUE(read);
    for (std::size_t i = 0; i < claude_membros; ++i) {
      SCOPED_TRACE(i);
      // Members the line lacks are compared as well, so both readers must agree on what is absent.
      EXPECT_EQ(scanned[i], general[i]);
    }
  }
}

}  // namespace
}  // namespace morvik::usage
