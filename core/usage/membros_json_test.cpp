#include "core/usage/membros_json.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/base/json.hpp"

namespace morvik::usage {
namespace {

const char* const kPaths[] = {
    "/message/id", "/message/model", "/message/usage", "/message/usage/input_tokens", "/message/usage/output_tokens",
    "/cwd",        "/timestamp"};

// What a read of the whole line as one value holds at `pointer`, if anything.
std::optional<nlohmann::json> at(const nlohmann::json& value, const char* pointer) {
  const nlohmann::json::json_pointer path(pointer);
  if (!value.contains(path)) return std::nullopt;
  return value.at(path);
}

// Picking members skips most of a line unread, and takes strings and numbers
// without escapes or signs straight from the text: each line gives the
// members a read of the whole line gives, or is refused as that read refuses
// it. (The two differ by design only on number ranges and on the escapes of
// strings nothing uses, which a pick checks for form only.)
TEST(PickMembers, GivesWhatAReadOfTheWholeLineGives) {
  const MemberPaths paths{kPaths[0], kPaths[1], kPaths[2], kPaths[3], kPaths[4], kPaths[5], kPaths[6]};
  const char* const lines[] = {
      R"({"parentUuid":"p1","cwd":"/home/dev/proj1","type":"assistant","timestamp":"2025-06-01T00:00:01.123Z",)"
      R"("message":{"id":"msg_1_0","type":"message","model":"claude-sonnet-4","content":[{"type":"text",)"
      R"("text":"wwwwwwwwwwwwwwwwwwwwwwwwww"}],"usage":{"input_tokens":0,"cache_read_input_tokens":3400,)"
      R"("output_tokens":12}}})",
      R"({"mess\u0061ge":{"\u0069d":"a","usage":{"input_tokens":1}}})",
      R"({"message":{"id":"a\"b\\c\u00e9\ud83d\ude00/","model":"modèle","usage":{}},"cwd":"C:\\p"})",
      R"({"messagé":{"id":"a","usage":{}},"cwd":"/açaí"})",
      R"({"message":{"id":"a","usage":{"input_tokens":1}},"message":"x"})",
      R"({"message":{"id":"a","usage":{"input_tokens":1,"input_tokens":2},"id":"b"}})",
      R"({"message":{"usage":{"input_tokens":999999999999999999,"output_tokens":9223372036854775807}}})",
      R"({"message":{"usage":{"input_tokens":18446744073709551615,"output_tokens":-5}}})",
      R"({"message":{"usage":{"input_tokens":1.5,"output_tokens":1e3}},"cwd":0,"timestamp":-0})",
      R"({"message":{"usage":{"input_tokens":0,"output_tokens":00}}})",
      " {\t\"message\" :\r\n{ \"id\" : \"a\" , \"usage\" : { \"input_tokens\" : 7 } } } ",
      R"({"message":{"id":{"x":1},"model":["m"],"usage":null},"cwd":true})",
      R"({"message":[{"id":"a"}],"cwd":"x"})",
      R"({"message":{"id":"a"}} x)",
      R"({"message":{"id":"a","usage":{})",
      R"({"message":{"id":"\x"}})",
      R"({"message":{"id":"\ud800"}})",
      R"({"\ud800":1,"message":{"id":"a"}})",
      "{\"message\":{\"id\":\"a\"},\"skipped\":\"\x01\"}",
      "{\"message\":{\"id\":\"a\"},\"skipp\xC3\":1}",
      "{\"message\":{\"id\":\"a\",\"model\":\"\xC3\xA9\xFF\"}}",
      R"({"message":{"id":"a","content":[1,2,{"a":[]},],"usage":{}}})",
      R"({})",
      R"([{"message":{"id":"a"}}])",
      R"("message")",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const auto whole = json::parse(line);
    PickedMembers picked;
    ASSERT_EQ(pick_members(line, paths, picked), whole.has_value());
    if (!whole) continue;
    for (std::size_t i = 0; i < std::size(kPaths); ++i) {
      SCOPED_TRACE(kPaths[i]);
      const auto value = at(*whole, kPaths[i]);
      ASSERT_EQ(picked.exists(i), value.has_value());
      if (!value) continue;
      EXPECT_EQ(picked.text(i), value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt);
      std::int64_t count = 0;
      if (value->is_number_integer() &&
          !(value->is_number_unsigned() &&
            value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        count = value->get<std::int64_t>();
      }
      EXPECT_EQ(picked.count(i), count);
      EXPECT_EQ(picked.number(i), value->is_number() ? std::optional(value->get<double>()) : std::nullopt);
    }
  }
}

}  // namespace
}  // namespace morvik::usage
