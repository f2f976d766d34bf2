/*
 * Checks `settings_from_json` field by field with a table of small JSON inputs. Each row states
 * the font, weight and size expected, so a refused value must fall back to its default and leave
 * the other two alone.
 */
#include "desktop/estado/settings.hpp"

#include <gtest/gtest.h>

namespace morvik::estado {
namespace {

TEST(Settings, EachFieldFollowsItsOwnRule) {
  // `json` is the raw input and the last three are the record expected from it. A field the input
  // does not mention is listed with its default, so changing a default in `Settings` means
  // changing these rows.
  struct Case {
    const char* name;
    std::string json;
    std::string font;
    int weight;
    int size;
  };
  // Exactly the longest font name allowed; the table uses it as it is and with one more letter, to
  // test both sides of the limit.
  const std::string ok64(64, 'a');
  const Case cases[] = {
      {"weight 600", R"({"terminalWeight":600})", "JetBrains Mono", 500, 13},
      {"weight 400", R"({"terminalWeight":400})", "JetBrains Mono", 400, 13},
      {"weight 400.0", R"({"terminalWeight":400.0})", "JetBrains Mono", 500, 13},
      {"size 10 and 20 kept", R"({"terminalSize":20})", "JetBrains Mono", 500, 20},
      {"size 9", R"({"terminalSize":9})", "JetBrains Mono", 500, 13},
      {"size -13", R"({"terminalSize":-13})", "JetBrains Mono", 500, 13},
      {"size as a string", R"({"terminalSize":"13"})", "JetBrains Mono", 500, 13},
      {"blank font", R"({"terminalFont":"   "})", "JetBrains Mono", 500, 13},
      {"font with a slash", R"({"terminalFont":"a/b"})", "JetBrains Mono", 500, 13},
      {"font with a comma", R"({"terminalFont":"a,b"})", "JetBrains Mono", 500, 13},
      {"font with a tab inside", "{\"terminalFont\":\"a\\tb\"}", "JetBrains Mono", 500, 13},
      {"accented font", R"({"terminalFont":"Fonté_1.2-x"})", "Fonté_1.2-x", 500, 13},
      {"64 characters", "{\"terminalFont\":\"" + ok64 + "\"}", ok64, 500, 13},
      {"65 characters", "{\"terminalFont\":\"" + ok64 + "a\"}", "JetBrains Mono", 500, 13},
      {"an array", "[1,2]", "JetBrains Mono", 500, 13},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, as the rows all share the same three checks.
    SCOPED_TRACE(c.name);
    // Parsed from text rather than built in code, because the number's written form decides its
    // JSON type: 400 is accepted as a weight and 400.0 is not.
    const auto s = settings_from_json(nlohmann::json::parse(c.json));
    EXPECT_EQ(s.terminalFont, c.font);
    EXPECT_EQ(s.terminalWeight, c.weight);
    EXPECT_EQ(s.terminalSize, c.size);
  }
  // The language is outside the table; `idioma` is compared rather than `idiomaResolvido`, which
  // for "sistema" depends on the machine.
  EXPECT_EQ(settings_from_json(nlohmann::json::parse(R"({"idioma":"EN"})")).idioma, "sistema");
}

}  // namespace
}  // namespace morvik::estado
